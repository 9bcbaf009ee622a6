#include "settings/UColourEffects.h"

#include "common/UFiles.h"
#include "common/UText.h"
#include "markup/CSmileys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void AppendColourEscape(QString &out, QStringView colour) {
  out += QChar(0x1B);
  out += u'[';
  out += colour;
  out += u'm';
}

// The prefixes that start a web address, in the order they are looked for.
const QLatin1String kAddressStarts[] = {QLatin1String("http://"), QLatin1String("https://"),
                                        QLatin1String("ftp://"), QLatin1String("www.")};

// Where the address that splits the text off starts, or -1: the first
// occurrence of the first prefix that occurs. The address runs to the next
// blank and is cut before a "<"; "www." alone or followed by "." is none.
// The first place the prefix starts, letter case ignored, or -1. Only the
// places of its first letter are compared, which is far quicker than a
// case-insensitive search.
qsizetype FindPrefix(QStringView text, QLatin1String prefix) {
  const char16_t lower = char16_t(prefix[0].unicode());
  const char16_t upper = lower - 0x20; // the prefixes start with a letter
  for (qsizetype i = 0; i + prefix.size() <= text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if ((c == lower || c == upper) && text.mid(i).startsWith(prefix, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}

qsizetype AddressStart(const QString &text) {
  for (const QLatin1String &start : kAddressStarts) {
    const qsizetype at = FindPrefix(text, start);
    if (at < 0)
      continue;
    const qsizetype blank = text.indexOf(u' ', at);
    QStringView address = QStringView(text).mid(at, (blank < 0 ? text.size() : blank) - at);
    const qsizetype tag = address.indexOf(u'<');
    if (tag >= 0)
      address = address.left(tag);
    if (start == QLatin1String("www.") &&
        (address.size() == start.size() || address[start.size()] == u'.'))
      return -1;
    return at;
  }
  return -1;
}

// Whether an address prefix can start with the character.
bool StartsAddress(QChar c) {
  switch (c.unicode()) {
  case u'h':
  case u'H':
  case u'f':
  case u'F':
  case u'w':
  case u'W':
    return true;
  default:
    return false;
  }
}

bool StartsWithAddress(QStringView word) {
  for (const QLatin1String &start : kAddressStarts)
    if (word.startsWith(start, Qt::CaseInsensitive))
      return true;
  return false;
}

} // namespace

QStringList ColourListOf(const QString &commaText) {
  return commaText.split(u',', Qt::SkipEmptyParts);
}

QString ChunkyColour(const QString &text, const QString &colours, const TSmileys &smileys) {
  const qsizetype split = AddressStart(text);
  const QStringView head = split < 0 ? QStringView(text) : QStringView(text).left(split);
  const QStringView tail = split < 0 ? QStringView() : QStringView(text).mid(split);
  // The colours as views of the comma text: nothing is copied per colour.
  const QList<QStringView> list = QStringView(colours).split(u',', Qt::SkipEmptyParts);
  const qsizetype n = list.size();
  const qsizetype len = head.size();

  QString out;
  out.reserve(text.size() + n * 12);
  if (n == 0) {
    out += head;
  } else if (n == 1 || len < n) {
    AppendColourEscape(out, list[0]);
    out += head;
  } else if (n == 2) {
    // The second colour starts before character number len div 2, counting
    // from 1.
    const qsizetype at = len / 2 - 1;
    AppendColourEscape(out, list[0]);
    out += head.left(at);
    AppendColourEscape(out, list[1]);
    out += head.mid(at);
  } else {
    // Tags, smiley codes and addresses are copied unchanged, as are the
    // counted characters: the result is the head with escapes put in, so the
    // walk only finds where they go and the head is copied in pieces.
    const qsizetype run = len / n;
    AppendColourEscape(out, list[0]);
    const QStringView view = head;
    qsizetype copied = 0; // the head is in out up to here
    qsizetype i = 0;
    qsizetype next = 1; // index of the next colour
    qsizetype pos = 0;
    while (pos < len) {
      const QChar c = view[pos];
      if (c == u'<') {
        const qsizetype close = view.indexOf(u'>', pos);
        pos = close < 0 ? len : close + 1;
        continue;
      }
      if (c == u'>') {
        ++pos;
        continue;
      }
      // Smiley codes, longest first; after one the shorter lengths are still
      // tried at the new position. MatchAt finds none at most positions at once.
      if (smileys.MatchAt(head, pos) > 0) {
        for (int length = smileys.MaxLength(); length >= 1; --length)
          if (pos + length <= len && smileys.IsSmiley(view.mid(pos, length)))
            pos += length;
        continue;
      }
      // A web address up to the next blank.
      if (StartsAddress(c) && StartsWithAddress(view.mid(pos))) {
        const qsizetype blank = view.indexOf(u' ', pos);
        if (blank >= 0) {
          pos = blank;
          continue;
        }
      }
      if (i == run && next < n) {
        out += view.mid(copied, pos - copied);
        AppendColourEscape(out, list[next]);
        copied = pos;
        ++next;
        i = 0;
      } else {
        ++i;
      }
      ++pos;
    }
    out += view.mid(copied);
  }
  out += tail;
  return out;
}

QString EffectPreviewText(TEffectKind kind, const QStringList &colours, const TSmileys &smileys) {
  const QString bars(131, u'|');
  const QString joined = colours.join(u',');
  if (kind == TEffectKind::Chunky)
    return ChunkyColour(bars, joined, smileys);
  if (colours.isEmpty())
    return bars;
  const bool blend = kind == TEffectKind::Blend;
  return (blend ? QStringLiteral("<fade ") : QStringLiteral("<alt ")) + joined + u'>' + bars +
         (blend ? QStringLiteral("</fade>") : QStringLiteral("</alt>"));
}

std::optional<QString> RandomAmountError(const QString &amount, int count) {
  bool ok = false;
  const int n = amount.trimmed().toInt(&ok);
  if (!ok || n <= 0)
    return QStringLiteral("Invalid count value!");
  if (count + qint64(n) > kMaxEffectColours)
    return QStringLiteral("You cannot exceed 20 colours.");
  return std::nullopt;
}

QStringList ReadFadeFile(const QByteArray &bytes) {
  static const QRegularExpression sixHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
  QStringList colours;
  for (QByteArray line : bytes.split('\n')) {
    line.replace('\r', QByteArray());
    const QString text = FromWire(line);
    if (!sixHex.match(text).hasMatch())
      continue;
    colours << u'#' + text.toUpper();
    if (colours.size() == kMaxEffectColours)
      break;
  }
  return colours;
}

QStringList FadeFileCandidates(const QString &driveFolder) {
  const QDir drive(driveFolder);
  return {drive.filePath(QStringLiteral("Programs/Q!Sonet/Fade.txt")),
          drive.filePath(QStringLiteral("Program Files/Q!Sonet/Fade.txt")),
          drive.filePath(QStringLiteral("Program Files (x86)/Q!Sonet/Fade.txt"))};
}

QString WineDriveFolder() {
  QString prefix = qEnvironmentVariable("WINEPREFIX");
  if (prefix.isEmpty())
    prefix = QDir::home().filePath(QStringLiteral(".wine"));
  return QDir(prefix).filePath(QStringLiteral("drive_c"));
}

namespace {

const QString kPresetNames = QStringLiteral("Config/PresetNames.txt");
const QString kPresetColours = QStringLiteral("Config/PresetColours.txt");

QStringList FileLines(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QStringList lines;
  for (QByteArray line : file.readAll().split('\n')) {
    if (line.endsWith('\r'))
      line.chop(1);
    lines << FromWire(line);
  }
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast(); // after the last line break
  return lines;
}

} // namespace

void TColourPresets::Load(const QString &programFolder) {
  presets_.clear();
  const QString names = FindFileNoCase(programFolder, kPresetNames);
  const QString colours = FindFileNoCase(programFolder, kPresetColours);
  if (!QFileInfo(names).isFile() || !QFileInfo(colours).isFile())
    return;
  const QStringList nameLines = FileLines(names);
  const QStringList colourLines = FileLines(colours);
  for (qsizetype i = 0; i < nameLines.size(); ++i)
    presets_.push_back(
        {nameLines[i], i < colourLines.size() ? ColourListOf(colourLines[i]) : QStringList()});
}

bool TColourPresets::Save(const QString &programFolder) const {
  QByteArray names, colours;
  for (const TPreset &preset : presets_) {
    names += ToWire(preset.name) + "\r\n";
    for (const QString &colour : preset.colours)
      colours += ToWire(colour) + ',';
    colours += "\r\n";
  }
  // The "Config" folder is made when missing.
  const bool namesSaved = WriteFileAtomically(FindFileNoCase(programFolder, kPresetNames), names);
  return WriteFileAtomically(FindFileNoCase(programFolder, kPresetColours), colours) && namesSaved;
}

QStringList TColourPresets::Names() const {
  QStringList names;
  for (const TPreset &preset : presets_)
    names << preset.name;
  return names;
}

const TColourPresets::TPreset *TColourPresets::Find(const QString &name) const {
  for (const TPreset &preset : presets_)
    if (preset.name.compare(name, Qt::CaseInsensitive) == 0)
      return &preset;
  return nullptr;
}

void TColourPresets::Store(const QString &name, const QStringList &colours) {
  if (const TPreset *found = Find(name))
    const_cast<TPreset *>(found)->colours = colours;
  else
    presets_.push_back({name, colours});
}

bool TColourPresets::Remove(const QString &name) {
  const TPreset *found = Find(name);
  if (!found)
    return false;
  presets_.erase(presets_.begin() + (found - presets_.data()));
  return true;
}
