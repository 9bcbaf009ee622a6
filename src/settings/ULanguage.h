#pragma once
// Language files: "Languages/<name>.txt" in the program folder, lines of
// "key:=value" in the 8-bit code page. The key is the text before the first
// ":=", the value everything after it, blanks included. Other lines (blank
// lines, group headers such as "[dialog_frmPrefs]") are ignored.
//
// English is the built-in text set: every lookup names its English text as
// the default, and a missing file or key gives that default. One language is
// current for the whole program; it starts empty.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

struct TLanguageItem {
  QString key;
  QString value;
};

class TLanguage {
public:
  // Replaces the items with those of the file; a missing or unreadable file
  // leaves the language empty.
  void LoadFromFile(const QString &fileName);
  void LoadFromText(QStringView text);
  void Clear();

  // The value of the first item whose key equals key without regard to case,
  // or def when there is none.
  QString Lookup(QStringView key, const QString &def) const;

  const std::vector<TLanguageItem> &Items() const { return items_; }

private:
  std::vector<TLanguageItem> items_;
  QHash<QString, qsizetype> firstByKey_; // lower-cased key -> first item
};

// The language of the whole program.
TLanguage &CurrentLanguage();

// Looks key up in the current language with the given English default.
QString LangText(QStringView key, const QString &englishDefault);

// Every message key the program looks up in code with its built-in English
// text ("txt_msgr_online" -> "Online", ...). LangText(key) takes its default
// from here; an unknown key gives the key itself so that a slip shows.
const std::vector<TLanguageItem> &BuiltInTexts();
QString LangText(QStringView key);

// The folder of the language files below the program folder.
QString LanguageFolder(const QString &programFolder);

// The names of the "*.txt" files of the folder (any case of ".txt"), without
// the folder and the extension, sorted without regard to case.
QStringList LanguageNames(const QString &languageFolder);

// The language to select at start: the stored one when it is in the list
// (spelled as in the list), else "English" when listed, else none (empty).
QString ChooseLanguage(const QStringList &names, const QString &stored);

// Makes the named language current: reads "<name>.txt" of the folder
// (found without regard to case); without such a file the language is empty.
void LoadLanguage(const QString &languageFolder, const QString &name);

// Widths of room-window controls that follow the language: Spanish texts are
// longer.
struct TRoomWidths {
  int addButton;
  int blockButton;
  int displayPicturesButton;
  int userTalkingTime;
  int ownTalkingTime;
};
TRoomWidths RoomWidthsForLanguage(const QString &language);

// At start: the language the preferences name (stored), chosen among the
// files of the program folder's language folder; English needs no file.
void LoadChosenLanguage(const QString &programFolder, const QString &stored);
