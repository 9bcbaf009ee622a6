/*
 * Keeps the program-wide current language and looks texts up with an English fallback. The
 * language is a list of key/value items plus a hash from each lower-cased key to the index of its
 * first item. At start, LoadChosenLanguage finds the folder, lists its files, picks one with
 * ChooseLanguage and reads it through LoadLanguage into CurrentLanguage. The one-argument LangText
 * first finds the key's built-in English text, then asks the current language.
 */
#include "settings/ULanguage.h"

#include "common/UText.h"
#include "settings/UProgramFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QLatin1String kSeparator(":=");

} // namespace

void TLanguage::Clear() {
  items_.clear();
  firstByKey_.clear();
}

void TLanguage::LoadFromFile(const QString &fileName) {
  // Clearing before opening means a failed open leaves the language empty.
  Clear();
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly))
    LoadFromText(FromWire(file.readAll()));
}

void TLanguage::LoadFromText(QStringView text) {
  Clear();
  // Splitting on '\n' and then dropping a trailing '\r' reads both LF and CRLF files.
  for (QStringView line : text.split(u'\n')) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    const qsizetype at = line.indexOf(kSeparator);
    if (at < 0)
      continue;
    // Only the first ":=" separates, so "a:=b:=c" gives key "a" and value "b:=c". The key is not
    // trimmed.
    TLanguageItem item{line.left(at).toString(), line.mid(at + kSeparator.size()).toString()};
    // The first of several items with the same key wins.
    const QString lowered = item.key.toLower();
    // Later duplicates stay in items_ and show through Items(), but Lookup never reaches them.
    if (!firstByKey_.contains(lowered))
      firstByKey_.insert(lowered, qsizetype(items_.size()));
    items_.push_back(std::move(item));
  }
}

QString TLanguage::Lookup(QStringView key, const QString &def) const {
  const auto it = firstByKey_.constFind(key.toString().toLower());
  return it == firstByKey_.constEnd() ? def : items_[*it].value;
}

TLanguage &CurrentLanguage() {
  static TLanguage language;
  return language;
}

QString LangText(QStringView key, const QString &englishDefault) {
  return CurrentLanguage().Lookup(key, englishDefault);
}

QString LangText(QStringView key) {
  const auto &texts = BuiltInTexts();
  // A linear, case-insensitive scan that takes the first matching row. An unknown key becomes its
  // own default.
  const auto it = std::find_if(texts.begin(), texts.end(), [&](const TLanguageItem &item) {
    return item.key.compare(key, Qt::CaseInsensitive) == 0;
  });
  return LangText(key, it == texts.end() ? key.toString() : it->value);
}

QString LanguageFolder(const QString &programFolder) {
  return FindFileNoCase(programFolder, QStringLiteral("Languages"));
}

QStringList LanguageNames(const QString &languageFolder) {
  QStringList names;
  const QStringList files = QDir(languageFolder).entryList(QDir::Files);
  for (const QString &file : files)
    if (file.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) && file.size() > 4)
      names << file.left(file.size() - 4);
  std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

QString ChooseLanguage(const QStringList &names, const QString &stored) {
  // The stored name is tried against every file before "English" is tried.
  for (const QString &wanted : {stored, QStringLiteral("English")})
    for (const QString &name : names)
      if (name.compare(wanted, Qt::CaseInsensitive) == 0)
        return name;
  return {};
}

void LoadLanguage(const QString &languageFolder, const QString &name) {
  // A name with a path separator, or an empty name, clears the language instead of reading outside
  // the folder.
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
    CurrentLanguage().Clear();
    return;
  }
  CurrentLanguage().LoadFromFile(FindFileNoCase(languageFolder, name + QLatin1String(".txt")));
}

TRoomWidths RoomWidthsForLanguage(const QString &language) {
  if (language.compare(QLatin1String("Spanish"), Qt::CaseInsensitive) == 0)
    return {51, 51, 95, 251, 198};
  return {41, 41, 85, 161, 138};
}

void LoadChosenLanguage(const QString &programFolder, const QString &stored) {
  const QString languageFolder = LanguageFolder(programFolder);
  const QString language = ChooseLanguage(LanguageNames(languageFolder), stored);
  // For English or no choice, nothing is loaded. The language keeps whatever it held, which at
  // start is nothing, so lookups give the English defaults.
  if (!language.isEmpty() && language.compare(QStringLiteral("English"), Qt::CaseInsensitive) != 0)
    LoadLanguage(languageFolder, language);
}
