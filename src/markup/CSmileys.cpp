/*
 * Keeps the smiley catalogue: it reads and writes an INI file of numbered sections, indexes each
 * entry's lower-cased code for lookup, and turns entries into picture paths and file addresses.
 * Each entry added goes through Index, which keeps byKey_, asciiKeys_, the first-character and
 * pair bitsets and adult_ in step with entries_. MatchAt first asks MayStartAt and those bitsets
 * whether a position can be skipped, then tries candidate lengths through FindSmiley. Lookups
 * honour the adult filter as it stands when they run, and the address cache is emptied whenever
 * the program folder changes or the catalogue reloads.
 */
#include "markup/CSmileys.h"

#include "common/UFiles.h"

#include "common/CIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

const QString kGeneral = QStringLiteral("General");

// The codes hidden while "Show Adult Emoticons" is off (one is listed twice).
constexpr const char16_t *kAdultCodes[] = {
    u":=~",  u"<3",   u":oo",  u":xs",  u":t",   u":8=",  u":sk",  u":sk2", u":mf",
    u":fm",  u":cnt", u":blo", u":dh",  u":yum", u":bb",  u":cgl", u":sss", u":bnr",
    u":fo",  u":ha",  u":mmm", u":pik", u":slz", u":smk", u":jnt", u":yee", u">:P<",
    u"!fl",  u":spa", u":sxy", u":dtb", u":hlc", u":whp", u":rbb", u":lsb", u":mbj",
    u":wds", u":bcb", u":mb2", u":bsx", u":shs", u":wbn", u":tbg", u";:40", u";:31",
    u";:28", u";:18", u";:15", u";:13", u";:10", u";:9",  u";:8",  u";:5",  u";:1",
    u";:0",  u":pds", u";:41", u";:37", u";:17", u";:16", u";:20", u";:32", u";:41"};

// The catalogue's file name relative to the program folder: ".rtf" becomes
// ".bmp", the "{path}\" placeholder goes and backslashes become slashes.
QString RelativePicture(QString file) {
  // Traced: "{path}\Smileys\smile.rtf" becomes "{path}\Smileys\smile.bmp", then
  // "Smileys\smile.bmp", then "Smileys/smile.bmp"; the ".rtf" replacement applies wherever it
  // occurs, not only at the end.
  file.replace(QStringLiteral(".rtf"), QStringLiteral(".bmp"), Qt::CaseInsensitive);
  file.remove(QStringLiteral("{path}\\"), Qt::CaseInsensitive);
  file.replace(u'\\', u'/');
  return file;
}

} // namespace

bool TSmileys::IsAdultCode(QStringView code) {
  // Built once on first call; the table and the asked code are both lower-cased, so letter case
  // never matters and the duplicate listing adds nothing.
  static const QSet<QString> adult = [] {
    QSet<QString> set;
    for (const char16_t *c : kAdultCodes)
      set.insert(QString::fromUtf16(c).toLower());
    return set;
  }();
  return adult.contains(code.toString().toLower());
}

QString TSmileys::CatalogueFile() const {
  const QString name = QStringLiteral("Smilies.ini");
  // The catalogue beside the program wins; the "Smileys" folder is searched only when it is
  // absent.
  QString file = FindExistingFileNoCase(programFolder_, name);
  if (file.isEmpty()) {
    const QString pictures = FindExistingFileNoCase(programFolder_, QStringLiteral("Smileys"));
    if (!pictures.isEmpty())
      file = FindExistingFileNoCase(pictures, name);
  }
  // When neither place holds the file, the path in the program folder is still returned, so
  // LoadSmileys finds nothing there and SaveSmileys writes a new file at that path.
  return file.isEmpty() ? QDir(programFolder_).filePath(name) : file;
}

void TSmileys::LoadSmileys() {
  // Loading again starts afresh rather than adding a second copy of each entry.
  entries_.clear();
  byKey_.clear();
  asciiKeys_.clear();
  firstLatin_.reset();
  firstOther_.clear();
  asciiPairs_.reset();
  looseFirst_.reset();
  adult_.clear();
  addresses_.clear();
  // Reset before the file check, so a missing catalogue also leaves the default maximum code
  // length of 4.
  maxLength_ = 4;
  const QString file = CatalogueFile();
  if (!QFileInfo::exists(file))
    return;
  const TIniFile ini(file);
  // Max bounds how many characters MatchAt tries at one position; Count says how many sections,
  // named "0" to Count-1, are read.
  maxLength_ = ini.ReadInteger(kGeneral, QStringLiteral("Max"), 4);
  const int count = ini.ReadInteger(kGeneral, QStringLiteral("Count"), 0);
  for (int i = 0; i < count; ++i) {
    const QString section = QString::number(i);
    const QString fileName = ini.ReadString(section, QStringLiteral("Filename"), QString());
    const QString syntax = ini.ReadString(section, QStringLiteral("Syntax"), QString());
    // Passing false keeps each entry from rewriting the file while it is being read; an entry with
    // an empty Syntax is dropped by AddSmiley.
    AddSmiley(syntax, fileName, false);
  }
}

void TSmileys::AddSmiley(const QString &code, const QString &fileName, bool save) {
  if (code.isEmpty())
    return;
  entries_.push_back({code, fileName, QString()});
  // The new entry is last, so its index is the size less one; Index needs a non-empty code, which
  // the check above ensures.
  Index(static_cast<int>(entries_.size()) - 1);
  if (save)
    SaveSmileys();
}

void TSmileys::Index(int index) {
  const QString key = entries_[index].syntax.toLower();
  // For a duplicate code only the first entry is reachable by lookup; the later one still gets its
  // place in the vectors and bitsets.
  if (!byKey_.contains(key)) {
    byKey_.insert(key, index);
    if (std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 128; }))
      asciiKeys_.emplace(std::u16string(reinterpret_cast<const char16_t *>(key.utf16()),
                                        static_cast<std::size_t>(key.size())),
                         index);
  }
  // Pushed for every entry, duplicates included, so adult_ stays indexed like entries_.
  adult_.push_back(IsAdultCode(key));
  const char16_t first = key[0].unicode();
  if (first < 256)
    firstLatin_.set(first);
  else
    firstOther_.insert(first);
  // Example: ":)" sets pair bit 58 * 128 + 41; a one-character code, or one whose second character
  // is 128 or above, marks its first character loose, so MayStartAt cannot rule the position out
  // by the second character.
  if (first < 128) {
    if (key.size() > 1 && key[1].unicode() < 128)
      asciiPairs_.set(first * 128u + key[1].unicode());
    else
      looseFirst_.set(first);
  }
}

void TSmileys::SaveSmileys() {
  TIniFile ini(CatalogueFile());
  ini.WriteInteger(kGeneral, QStringLiteral("Max"), maxLength_);
  // Codeless entries go before Count is written, so Count matches the sections that follow and the
  // file reads back in the same order.
  std::erase_if(entries_, [](const TSmiley &s) { return s.syntax.isEmpty(); });
  ini.WriteInteger(kGeneral, QStringLiteral("Count"), static_cast<int>(entries_.size()));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const QString section = QString::number(i);
    ini.WriteString(section, QStringLiteral("Syntax"), entries_[i].syntax);
    ini.WriteString(section, QStringLiteral("Filename"), entries_[i].fileName);
  }
  ini.UpdateFile();
}

int TSmileys::FindSmiley(QStringView code) const {
  if (code.isEmpty())
    return -1;
  // A code of ASCII characters is lower-cased in place (for it that is all the
  // catalogue's lower-casing does); any other the long way.
  constexpr qsizetype kFolded = 16;
  if (code.size() <= kFolded) {
    char16_t folded[kFolded];
    qsizetype n = 0;
    // Stops at the first character of 128 or above; n then falls short of the size and the hash of
    // QStrings is used instead. Example: "XD" is folded to "xd" on the stack without building a
    // string.
    for (; n < code.size() && code[n].unicode() < 128; ++n) {
      const char16_t c = code[n].unicode();
      folded[n] = (c >= u'A' && c <= u'Z') ? c + 32 : c;
    }
    if (n == code.size())
      return FindFolded(std::u16string_view(folded, std::size_t(n)));
  }
  const int index = byKey_.value(code.toString().toLower(), -1);
  // The filter is checked on every lookup, so a change of preference takes effect on the next
  // call.
  if (index >= 0 && adultFilter_ && adult_[index])
    return -1;
  return index;
}

QString TSmileys::SmileyPicture(QStringView code) const {
  const int index = FindSmiley(code);
  if (index < 0)
    return {};
  return RelativePicture(entries_[index].fileName);
}

QString TSmileys::SmileyRichText(QStringView code) const {
  const int index = FindSmiley(code);
  if (index < 0) {
    // With OnError unset the failure is silent.
    if (OnError)
      OnError(QStringLiteral("Smiley RTF retrieval failed! Syntax does not exist!"));
    return {};
  }
  return entries_[index].richText;
}

int TSmileys::FindFolded(std::u16string_view code) const {
  const auto found = asciiKeys_.find(code);
  // The transparent hash and std::equal_to<> let the view be compared with the stored
  // std::u16string keys without building one.
  if (found == asciiKeys_.end() || (adultFilter_ && adult_[found->second]))
    return -1;
  return found->second;
}

qsizetype TSmileys::MatchAt(QStringView text, qsizetype pos) const {
  // The range check must come before MayStartAt, which reads text[pos] unchecked.
  if (pos < 0 || pos >= text.size() || !MayStartAt(text, pos))
    return 0;
  const char16_t first = text[pos].toLower().unicode();
  // toLower here also lower-cases characters above 127, which are then checked against
  // firstOther_.
  if (first < 256 ? !firstLatin_.test(first) : !firstOther_.contains(first))
    return 0;
  // Longest first: with codes ":-" and ":-)" the text ":-)" matches 3. Near the end fewer lengths
  // are tried; with 2 characters left only 2 and 1.
  const qsizetype longest = std::min<qsizetype>(maxLength_, text.size() - pos);
  for (qsizetype n = longest; n >= 1; --n)
    if (IsSmiley(text.mid(pos, n)))
      return n;
  return 0;
}

const TSmileys::TAddresses &TSmileys::Addresses(int index) const {
  static const TAddresses none;
  if (index < 0 || index >= static_cast<int>(entries_.size()))
    return none;
  // Addresses are computed once per entry and kept until SetProgramFolder or LoadSmileys clears
  // the cache.
  const auto cached = addresses_.constFind(index);
  if (cached != addresses_.constEnd())
    return *cached;
  QString file = RelativePicture(entries_[index].fileName);
  file.replace(QStringLiteral(".bmp"), QStringLiteral(".gif"), Qt::CaseInsensitive);
  const QString path = QDir(programFolder_).filePath(file);
  const QString twice = TwiceSizePicture(path);
  const auto address = [](const QString &p) {
    return QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
  };
  // The returned reference points into the cache and may move when the cache next grows;
  // PictureAddress and TwiceSizeAddress copy the string at once.
  return *addresses_.insert(index, {address(path), twice.isEmpty() ? QString() : address(twice)});
}

QString TSmileys::PictureAddress(int index) const {
  return Addresses(index).picture;
}

QString TSmileys::TwiceSizeAddress(int index) const {
  return Addresses(index).twiceSize;
}

TSmileys &SharedSmileys() {
  // Function-local static, built on first call and shared by every caller.
  static TSmileys smileys;
  return smileys;
}

void LoadSmileysAtStart(const QString &programFolder, TSmileys &smileys) {
  smileys.SetProgramFolder(programFolder);
  smileys.LoadSmileys();
}

void ApplyAdultSmiliesPreference(bool showAdultEmoticons, TSmileys &smileys) {
  // The filter is the inverse of the preference: showing adult emoticons turns it off.
  smileys.SetAdultFilter(!showAdultEmoticons);
}
