#pragma once
// The reading and writing rules shared by every preference file.
//
// Reading: a missing key yields its default; a malformed integer or flag reads
// as the default; a flag is any integer, non-zero meaning true; a colour reads
// as black unless it is exactly six hexadecimal digits after an optional "#"
// and then an optional "$"; a text reads as given. Writing: flags "1" and "0",
// colours "#RRGGBB" in upper case. A text that cannot be stored on one line of
// the file (it holds a line break) is skipped and the old value stays.

#include "common/CIniFile.h"

#include <QColor>
#include <QString>
#include <QStringList>

bool ReadFlagValue(const TIniFile &ini, const QString &section, const QString &key, bool def);
QColor ReadColourValue(const TIniFile &ini, const QString &section, const QString &key,
                       const QColor &def);

// A combo box's choice: the item equal to the stored text without regard to
// case (in the item's own spelling), or def when the text is not an item.
QString ReadComboValue(const TIniFile &ini, const QString &section, const QString &key,
                       const QStringList &items, const QString &def);

// Returns false (and writes nothing) when the text holds a line break.
bool WriteTextValue(TIniFile &ini, const QString &section, const QString &key,
                    const QString &value);
void WriteColourValue(TIniFile &ini, const QString &section, const QString &key,
                      const QColor &value);

// Reads and writes a line list ("BlockList.txt" and the like): one entry per
// line, 8-bit text. Reading drops the line ends and skips empty lines; a
// missing file gives an empty list. Writing replaces the whole file at once
// (a temporary file in the same folder renamed over the old one).
QStringList ReadLineList(const QString &fileName);
bool WriteLineList(const QString &fileName, const QStringList &lines);

// A number kept as text (the display filters' font sizes, the archive's line
// limit): the number, or fallback when the text is not one.
int NumberOr(const QString &text, int fallback);
