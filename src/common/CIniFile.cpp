/*
 * Holds an .ini file in memory as the lines before the first section plus a list of sections, each
 * keeping its raw header and raw lines, so lines that are not pairs survive a rewrite. Load()
 * fills this model once from the constructor. The Read functions search it, and the first
 * case-insensitive match of section and key wins. The Write, Delete, Erase and Clear functions
 * edit it and set dirty_. UpdateFile() rebuilds the text from the raw lines with CRLF breaks,
 * encodes it to 8-bit and replaces the file as a whole; the destructor calls it, so pending
 * changes are written even without an explicit call.
 */
#include "common/CIniFile.h"

#include "common/UFiles.h"
#include "common/UText.h"

#include <QFile>

namespace {

// One pair of enclosing double or single quotes is removed, as the profile
// functions do.
QString Unquote(QString value) {
  // Both ends must carry the same quote character: "'a'" becomes "a", while "'a\"" and a lone "\""
  // stay as they are.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

} // namespace

// Written files get owner read and write plus group and other read, unless SetPermissions() is
// called before the next UpdateFile().
TIniFile::TIniFile(QString fileName)
    : fileName_(std::move(fileName)),
      permissions_(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                   QFileDevice::ReadOther) {
  Load();
}

TIniFile::~TIniFile() {
  UpdateFile();
}

void TIniFile::Load() {
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadOnly))
    return;
  const QString text = FromWire(file.readAll());
  std::vector<Line> *target = &preamble_;
  for (QStringView raw : QStringView(text).split(u'\n')) {
    if (raw.endsWith(u'\r'))
      raw.chop(1);
    const QStringView trimmed = raw.trimmed();
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.indexOf(u']');
      Section section;
      // The name is the text between "[" and the first "]", trimmed; with no "]" it runs to the
      // end of the line, so "[ Main " names "Main".
      section.name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
      section.header = raw.toString();
      sections_.push_back(std::move(section));
      target = &sections_.back().lines;
      continue;
    }
    Line line;
    line.text = raw.toString();
    const qsizetype eq = trimmed.indexOf(u'=');
    // A line is a pair only if it has a non-empty key before its first "=" and does not start with
    // ";"; "=x" and "; a=b" stay plain lines that are only kept.
    if (eq > 0 && !trimmed.startsWith(u';')) {
      line.isPair = true;
      line.key = trimmed.left(eq).trimmed().toString();
      line.value = Unquote(trimmed.mid(eq + 1).trimmed().toString());
    }
    target->push_back(std::move(line));
  }
  // The split leaves one empty line after a final line break.
  std::vector<Line> &last = sections_.empty() ? preamble_ : sections_.back().lines;
  // Just one empty line is dropped: "a\n\n" gives the lines "a" and "", which are written back as
  // "a\r\n\r\n".
  if (!last.empty() && last.back().text.isEmpty() && !last.back().isPair)
    last.pop_back();
}

TIniFile::Section *TIniFile::FindSection(const QString &name) {
  for (Section &s : sections_)
    if (s.name.compare(name, Qt::CaseInsensitive) == 0)
      return &s;
  return nullptr;
}

const TIniFile::Section *TIniFile::FindSection(const QString &name) const {
  return const_cast<TIniFile *>(this)->FindSection(name);
}

const TIniFile::Line *TIniFile::FindKey(const Section &section, const QString &key) {
  for (const Line &line : section.lines)
    if (line.isPair && line.key.compare(key, Qt::CaseInsensitive) == 0)
      return &line;
  return nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
  const Section *s = FindSection(section);
  const Line *line = s ? FindKey(*s, key) : nullptr;
  return line ? line->value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
  const QString text = ReadString(section, key, QString());
  bool ok = false;
  int value = 0;
  // "$1F" and "0x1f" both read 31 and "12" reads 12; an empty or missing value, or text such as
  // "12abc", fails toInt and gives def.
  if (text.startsWith(u'$'))
    value = QStringView(text).mid(1).toInt(&ok, 16);
  else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = QStringView(text).mid(2).toInt(&ok, 16);
  else
    value = text.toInt(&ok, 10);
  return ok ? value : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const {
  const QString text = ReadString(section, key, QString());
  if (text == u"1")
    return true;
  if (text == u"0")
    return false;
  return def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
  Section *s = FindSection(section);
  if (!s) {
    Section fresh;
    fresh.name = section;
    fresh.header = QLatin1Char('[') + section + QLatin1Char(']');
    sections_.push_back(std::move(fresh));
    s = &sections_.back();
  }
  Line line;
  line.isPair = true;
  line.key = key;
  line.value = value;
  line.text = key + QLatin1Char('=') + value;
  for (Line &existing : s->lines) {
    if (existing.isPair && existing.key.compare(key, Qt::CaseInsensitive) == 0) {
      line.key = existing.key; // keep the spelling the file already uses
      line.text = existing.key + QLatin1Char('=') + value;
      // A matched line whose text already equals "key=value" is left alone and the file stays
      // clean; a line spelled " Key = 5" is rewritten as "Key=5" even when the value is the same.
      if (existing.text != line.text) {
        existing = std::move(line);
        dirty_ = true;
      }
      return;
    }
  }
  // New keys go after the last non-blank line of the section.
  auto pos = s->lines.end();
  // Trailing blank lines stay after the new key: with the lines "a=1", "" and "", the key goes
  // right after "a=1".
  while (pos != s->lines.begin() && std::prev(pos)->text.trimmed().isEmpty())
    --pos;
  s->lines.insert(pos, std::move(line));
  dirty_ = true;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, FlagText(value));
}

bool TIniFile::SectionExists(const QString &section) const {
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
  const Section *s = FindSection(section);
  return s && FindKey(*s, key);
}

QStringList TIniFile::ReadSections() const {
  QStringList names;
  // FindSection returns the first of several same-named sections, so only that one is listed.
  for (const Section &s : sections_)
    if (FindSection(s.name) == &s)
      names.append(s.name);
  return names;
}

QStringList TIniFile::ReadSection(const QString &section) const {
  QStringList keys;
  if (const Section *s = FindSection(section))
    for (const Line &line : s->lines)
      if (line.isPair && FindKey(*s, line.key) == &line)
        keys.append(line.key);
  return keys;
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
  Section *s = FindSection(section);
  if (!s)
    return;
  // Only the first matching key is removed, so a later duplicate of it becomes the one read.
  const auto it = std::find_if(s->lines.begin(), s->lines.end(), [&](const Line &line) {
    return line.isPair && line.key.compare(key, Qt::CaseInsensitive) == 0;
  });
  if (it != s->lines.end()) {
    s->lines.erase(it);
    dirty_ = true;
  }
}

void TIniFile::EraseSection(const QString &section) {
  // Only the first section of that name is removed, with all its lines; a later section of the
  // same name then becomes the one found.
  const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const Section &s) {
    return s.name.compare(section, Qt::CaseInsensitive) == 0;
  });
  if (it != sections_.end()) {
    sections_.erase(it);
    dirty_ = true;
  }
}

void TIniFile::Clear() {
  preamble_.clear();
  sections_.clear();
  dirty_ = true;
}

bool TIniFile::UpdateFile() {
  if (!dirty_)
    return true;
  QString text;
  for (const Line &line : preamble_)
    text += line.text + QLatin1String("\r\n");
  for (const Section &s : sections_) {
    text += s.header + QLatin1String("\r\n");
    for (const Line &line : s.lines)
      text += line.text + QLatin1String("\r\n");
  }
  // On failure dirty_ stays set, so the next UpdateFile() or the destructor tries again.
  if (!WriteFileAtomically(fileName_, ToWire(text), permissions_))
    return false;
  dirty_ = false;
  return true;
}
