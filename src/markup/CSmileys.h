#pragma once
// The smiley catalogue: short codes in chat text and the pictures that replace
// them. Loaded once from "Smilies.ini" in the program folder and shared by every
// window; a display preference hides a fixed set of adult codes.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <bitset>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TSmiley {
  QString syntax;   // the code, as written in the catalogue
  QString fileName; // the picture file as written in the catalogue ("{path}\...rtf")
  QString richText; // the rich-text form; empty in this program
};

class TSmileys {
public:
  // The folder that holds "Smilies.ini" and the pictures.
  void SetProgramFolder(const QString &folder) {
    programFolder_ = folder;
    addresses_.clear();
  }
  const QString &ProgramFolder() const { return programFolder_; }

  // Reads "Smilies.ini" from the program folder (letter case of the name ignored;
  // also looked for in the "Smileys" folder beside the pictures). A missing file
  // leaves an empty catalogue.
  void LoadSmileys();
  // Appends an entry; an empty code is ignored. With save, writes the catalogue.
  void AddSmiley(const QString &code, const QString &fileName, bool save);
  // Writes "Max", "Count" and every entry with a code, in order.
  void SaveSmileys();

  // Index of the first entry whose code equals the text (letter case ignored),
  // or -1; -1 also for an adult code while the adult filter is on.
  int FindSmiley(QStringView code) const;
  bool IsSmiley(QStringView code) const { return FindSmiley(code) >= 0; }
  // The picture relative to the program folder ("Smileys/smile.bmp"), or empty.
  QString SmileyPicture(QStringView code) const;
  // The rich-text form of a code (empty in this program); an unknown code is
  // reported through OnError and gives empty.
  QString SmileyRichText(QStringView code) const;

  // Length of the smiley code that starts at pos: the longest candidate first,
  // from the maximum code length down to 1; 0 when none does.
  qsizetype MatchAt(QStringView text, qsizetype pos) const;
  // Whether a code may start at pos (which must lie in the text): false at
  // most places of ordinary text, from the first two characters alone. Cheap
  // enough to ask before MatchAt at every character of a long text.
  bool MayStartAt(QStringView text, qsizetype pos) const {
    const char16_t c = text[pos].unicode();
    if (c >= 128)
      return true;
    const char16_t first = AsciiLower(c);
    if (!firstLatin_.test(first))
      return false;
    if (looseFirst_.test(first))
      return true;
    // Every code with this first character has two or more characters.
    if (pos + 1 >= text.size())
      return false;
    const char16_t second = text[pos + 1].unicode();
    return second >= 128 || asciiPairs_.test(first * 128u + AsciiLower(second));
  }

  // The picture address for the HTML display: the program folder, the picture
  // with ".bmp" replaced by ".gif", as an encoded file:/// address.
  QString PictureAddress(int index) const;
  // The address of the picture drawn at twice the size, for screens at a
  // scale factor of 2; empty when the catalogue's folder has none.
  QString TwiceSizeAddress(int index) const;

  // The adult filter: on while "Show Adult Emoticons" is off.
  void SetAdultFilter(bool on) { adultFilter_ = on; }
  bool AdultFilter() const { return adultFilter_; }
  static bool IsAdultCode(QStringView code);

  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length) { maxLength_ = length; }
  const std::vector<TSmiley> &Entries() const { return entries_; }

  // Reports "Smiley RTF retrieval failed! Syntax does not exist!" to the window.
  std::function<void(const QString &message)> OnError;

private:
  // Hashes and compares a lower-cased code whether it is held or only viewed.
  struct TCodeHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view code) const {
      return std::hash<std::u16string_view>{}(code);
    }
  };
  using TAsciiKeys = std::unordered_map<std::u16string, int, TCodeHash, std::equal_to<>>;

  static constexpr char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  }
  QString CatalogueFile() const;
  void Index(int index);
  // The entry for a lower-cased code of ASCII characters, filter applied.
  int FindFolded(std::u16string_view code) const;

  QString programFolder_;
  std::vector<TSmiley> entries_;
  QHash<QString, int> byKey_; // lower-cased code -> first entry
  // The same for the lower-cased codes made only of ASCII characters, looked up
  // without building a string: a text's candidates of ASCII characters are
  // lower-cased in place.
  TAsciiKeys asciiKeys_;
  // Lower-cased first characters of the codes, to skip most positions at once.
  std::bitset<256> firstLatin_;
  QSet<char16_t> firstOther_;
  // For the ASCII first characters: the pairs of ASCII first and second
  // characters of the lower-cased codes, and the first characters that also
  // start a code of one character or one whose second character is not ASCII
  // (there the second character rules nothing out).
  std::bitset<128 * 128> asciiPairs_;
  std::bitset<128> looseFirst_;
  std::vector<bool> adult_; // per entry: its code is an adult code
  struct TAddresses {
    QString picture;
    QString twiceSize;
  };
  const TAddresses &Addresses(int index) const;
  mutable QHash<int, TAddresses> addresses_;
  int maxLength_ = 4;
  bool adultFilter_ = true;
};

// The catalogue shared by the whole program; every renderer uses it unless its
// owner gives it another.
TSmileys &SharedSmileys();

// At start, before the first window renders: the catalogue takes the program
// folder and reads its "Smilies.ini" (in the folder or in its "Smileys" folder).
void LoadSmileysAtStart(const QString &programFolder, TSmileys &smileys = SharedSmileys());

// The preference "Show Adult Emoticons" ("AdultSmilies" in [Display]): the adult
// codes are hidden unless it is set. Called at start with the stored value and
// again whenever the option changes; lookups made afterwards honour it at once.
void ApplyAdultSmiliesPreference(bool showAdultEmoticons, TSmileys &smileys = SharedSmileys());
