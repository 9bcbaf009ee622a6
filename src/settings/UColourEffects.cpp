#include "settings/UColourEffects.h"

#include "common/UFiles.h"
#include "common/UText.h"
#include "markup/CSmileys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// The prefixes that start a web address, in the order they are looked for.
const QLatin1String kAddressStarts[] = {QLatin1String("http://"), QLatin1String("https://"),
                                        QLatin1String("ftp://"), QLatin1String("www.")};

// Whether the text at pos starts with the prefix (lower-case ASCII), letter
// case ignored. ASCII characters are compared here; a text with any other
// character in the way is left to the library, which folds more than ASCII.
bool HasPrefixAt(QStringView text, qsizetype pos, QLatin1String prefix) {
  if (text.size() - pos < prefix.size())
    return false;
  for (qsizetype k = 0; k < prefix.size(); ++k) {
    const char16_t c = text[pos + k].unicode();
    const char16_t p = char16_t(prefix[k].unicode());
    if (c == p || (c >= u'A' && c <= u'Z' && c + 32 == p))
      continue;
    if (c >= 128)
      return text.mid(pos).startsWith(prefix, Qt::CaseInsensitive);
    return false;
  }
  return true;
}

// The first place the prefix starts, letter case ignored, or -1. Only the
// places of its first letter are compared.
qsizetype FindPrefix(QStringView text, QLatin1String prefix) {
  const char16_t lower = char16_t(prefix[0].unicode());
  const char16_t upper = lower - 0x20; // the prefixes start with a letter
  for (qsizetype i = 0; i + prefix.size() <= text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if ((c == lower || c == upper) && HasPrefixAt(text, i, prefix))
      return i;
  }
  return -1;
}

// Where the address that splits the text off starts, or -1: the first
// occurrence of the first prefix that occurs. The address runs to the next
// blank and is cut before a "<"; "www." alone or followed by "." is none.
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

// Whether a web address starts at pos.
bool AddressAt(QStringView text, qsizetype pos) {
  switch (text[pos].unicode()) {
  case u'h':
  case u'H':
    return HasPrefixAt(text, pos, kAddressStarts[0]) || HasPrefixAt(text, pos, kAddressStarts[1]);
  case u'f':
  case u'F':
    return HasPrefixAt(text, pos, kAddressStarts[2]);
  case u'w':
  case u'W':
    return HasPrefixAt(text, pos, kAddressStarts[3]);
  default:
    return false;
  }
}

// Writes the coloured text straight into a string sized for the longest
// result, as views of the text and of the comma text: nothing is built or
// looked up per character or per colour.
class TColouredWriter {
public:
  TColouredWriter(QString &out, qsizetype capacity) : out_(out) {
    out_.resize(capacity);
    begin_ = reinterpret_cast<char16_t *>(out_.data());
    at_ = begin_;
  }
  void Copy(QStringView piece) { at_ = std::copy_n(piece.utf16(), piece.size(), at_); }
  // The colour escape: byte 1B, "[", the colour text, "m".
  void Escape(QStringView colour) {
    *at_++ = 0x1B;
    *at_++ = u'[';
    Copy(colour);
    *at_++ = u'm';
  }
  void Finish() { out_.truncate(at_ - begin_); }

private:
  QString &out_;
  char16_t *begin_;
  char16_t *at_;
};

} // namespace

QStringList ColourListOf(const QString &commaText) {
  return commaText.split(u',', Qt::SkipEmptyParts);
}

QString ChunkyColour(const QString &text, const QString &colours, const TSmileys &smileys) {
  const qsizetype split = AddressStart(text);
  const QStringView head = split < 0 ? QStringView(text) : QStringView(text).left(split);
  const QStringView tail = split < 0 ? QStringView() : QStringView(text).mid(split);
  // The colours as views of the comma text, empty entries left out.
  QVarLengthArray<QStringView, kMaxEffectColours> list;
  for (qsizetype from = 0; from <= colours.size();) {
    qsizetype comma = colours.indexOf(u',', from);
    if (comma < 0)
      comma = colours.size();
    if (comma > from)
      list.append(QStringView(colours).mid(from, comma - from));
    from = comma + 1;
  }
  const qsizetype n = list.size();
  const qsizetype len = head.size();

  // Every colour is written at most once, each with three characters more.
  QString out;
  TColouredWriter writer(out, text.size() + colours.size() + 3 * n);
  if (n == 0) {
    writer.Copy(head);
  } else if (n == 1 || len < n) {
    writer.Escape(list[0]);
    writer.Copy(head);
  } else if (n == 2) {
    // The second colour starts before character number len div 2, counting
    // from 1.
    const qsizetype at = len / 2 - 1;
    writer.Escape(list[0]);
    writer.Copy(head.left(at));
    writer.Escape(list[1]);
    writer.Copy(head.mid(at));
  } else {
    // Tags, smiley codes and addresses are copied unchanged, as are the
    // counted characters: the result is the head with escapes put in, so the
    // walk only finds where they go and the head is copied in pieces.
    const qsizetype run = len / n;
    writer.Escape(list[0]);
    const char16_t *chars = head.utf16();
    qsizetype copied = 0; // the head is written up to here
    qsizetype i = 0;
    qsizetype next = 1; // index of the next colour
    qsizetype pos = 0;
    while (pos < len) {
      const char16_t c = chars[pos];
      if (c == u'<') {
        const qsizetype close = head.indexOf(u'>', pos);
        pos = close < 0 ? len : close + 1;
        continue;
      }
      if (c == u'>') {
        ++pos;
        continue;
      }
      // Smiley codes, longest first; after one the shorter lengths are still
      // tried at the new position.
      if (smileys.MayStartAt(head, pos) && smileys.MatchAt(head, pos) > 0) {
        for (int length = smileys.MaxLength(); length >= 1; --length)
          if (pos + length <= len && smileys.IsSmiley(head.mid(pos, length)))
            pos += length;
        continue;
      }
      // A web address up to the next blank.
      if (AddressAt(head, pos)) {
        const qsizetype blank = head.indexOf(u' ', pos);
        if (blank >= 0) {
          pos = blank;
          continue;
        }
      }
      if (i == run && next < n) {
        writer.Copy(head.mid(copied, pos - copied));
        writer.Escape(list[next]);
        copied = pos;
        ++next;
        i = 0;
      } else {
        ++i;
      }
      ++pos;
    }
    writer.Copy(head.mid(copied));
  }
  writer.Copy(tail);
  writer.Finish();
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
