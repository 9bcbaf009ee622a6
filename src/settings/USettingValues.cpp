/*
 * Reads and writes typed setting values through TIniFile, and reads and writes lists kept one per
 * line in plain files. A read falls back to the given default when the value is absent or not
 * among the allowed ones.
 */
#include "settings/USettingValues.h"

#include "common/UColour.h"
#include "common/UFiles.h"
#include "common/UText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool ReadFlagValue(const TIniFile &ini, const QString &section, const QString &key, bool def) {
  // The default is passed as 1 or 0, and any nonzero stored integer reads as true.
  return ini.ReadInteger(section, key, def ? 1 : 0) != 0;
}

QColor ReadColourValue(const TIniFile &ini, const QString &section, const QString &key,
                       const QColor &def) {
  // Only a missing key gives def. A present key, even an empty one, goes through TextToColour.
  if (!ini.ValueExists(section, key))
    return def;
  return TextToColour(ini.ReadString(section, key, QString()));
}

QString ReadComboValue(const TIniFile &ini, const QString &section, const QString &key,
                       const QStringList &items, const QString &def) {
  // A match without regard to case returns the item's own spelling. def is returned as given,
  // whether or not it is among items.
  const QString text = ini.ReadString(section, key, def);
  for (const QString &item : items)
    if (item.compare(text, Qt::CaseInsensitive) == 0)
      return item;
  return def;
}

bool WriteTextValue(TIniFile &ini, const QString &section, const QString &key,
                    const QString &value) {
  // A value containing a line break is not written, and false reports that.
  if (value.contains(u'\n') || value.contains(u'\r'))
    return false;
  ini.WriteString(section, key, value);
  return true;
}

void WriteColourValue(TIniFile &ini, const QString &section, const QString &key,
                      const QColor &value) {
  ini.WriteString(section, key, ColourToText(value));
}

QStringList ReadLineList(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QStringList lines;
  const QString text = FromWire(file.readAll());
  for (QStringView line : QStringView(text).split(u'\n')) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    // Empty lines, including the one after a final line break, are dropped.
    if (!line.isEmpty())
      lines << line.toString();
  }
  return lines;
}

bool WriteLineList(const QString &fileName, const QStringList &lines) {
  QByteArray bytes;
  for (const QString &line : lines)
    bytes += ToWire(line) + "\r\n";
  return WriteFileAtomically(fileName, bytes);
}

int NumberOr(const QString &text, int fallback) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // " 12 " gives 12, while "12a" or empty text gives fallback.
  return ok ? value : fallback;
}
