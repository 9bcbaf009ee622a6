/*
 * Keeps the custom-button list in memory, reads and writes it as an INI file, and works out the
 * bar's page slots, captions and widths. ReadButtons is the reader shared by Load, which replaces
 * the list, and Import, which merges through AddOrUpdate. Names are always compared without letter
 * case, and each method that changes entries_ keeps every name unique.
 */
#include "rooms/CButtonBar.h"

#include "common/CIniFile.h"
#include "markup/UMarkup.h"

#include <cmath>

namespace {

const QString kData = QStringLiteral("Data");
const QString kCount = QStringLiteral("Count");

QList<TMarroButton> ReadButtons(const QString &fileName) {
  QList<TMarroButton> buttons;
  const TIniFile ini(fileName);
  const int count = ini.ReadInteger(kData, kCount, 0);
  // The 100000 cap bounds the loop when Count holds a huge value.
  for (int n = 0; n < count && n < 100000; ++n) {
    const QString section = QStringLiteral("Item") + QString::number(n);
    TMarroButton button{ini.ReadString(section, QStringLiteral("Name"), {}),
                        ini.ReadString(section, QStringLiteral("Cmd"), {}),
                        ini.ReadBool(section, QStringLiteral("AutoSend"), true)};
    if (!button.name.isEmpty() && !button.command.isEmpty())
      buttons.append(button);
  }
  return buttons;
}

} // namespace

const TMarroButton *TButtonList::Find(const QString &name) const {
  for (const TMarroButton &button : entries_)
    if (button.name.compare(name, Qt::CaseInsensitive) == 0)
      return &button;
  return nullptr;
}

void TButtonList::AddOrUpdate(const TMarroButton &button) {
  if (button.name.isEmpty() || button.command.isEmpty())
    return;
  for (TMarroButton &entry : entries_)
    if (entry.name.compare(button.name, Qt::CaseInsensitive) == 0) {
      entry.command = button.command;
      entry.autoSend = button.autoSend;
      return;
    }
  entries_.append(button);
}

bool TButtonList::Modify(const QString &oldName, const TMarroButton &button) {
  if (button.name.isEmpty() || button.command.isEmpty())
    return false;
  // Find runs before the loop, so renaming an entry to its own name with different case is
  // allowed, because same then points at that entry.
  const TMarroButton *same = Find(button.name);
  for (TMarroButton &entry : entries_)
    if (entry.name.compare(oldName, Qt::CaseInsensitive) == 0) {
      if (same && same != &entry)
        return false; // names stay unique
      entry = button;
      return true;
    }
  return false;
}

bool TButtonList::Remove(const QString &name) {
  return entries_.removeIf([&name](const TMarroButton &entry) {
    return entry.name.compare(name, Qt::CaseInsensitive) == 0;
  }) > 0;
}

void TButtonList::Load(const QString &fileName) {
  entries_.clear();
  for (const TMarroButton &button : ReadButtons(fileName))
    if (!Find(button.name))
      entries_.append(button);
}

bool TButtonList::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  // The file is cleared first, so it is rebuilt from entries_ alone, with items numbered from 0.
  ini.Clear();
  ini.WriteInteger(kData, kCount, int(entries_.size()));
  for (qsizetype n = 0; n < entries_.size(); ++n) {
    const QString section = QStringLiteral("Item") + QString::number(n);
    ini.WriteString(section, QStringLiteral("Name"), entries_[n].name);
    ini.WriteString(section, QStringLiteral("Cmd"), entries_[n].command);
    ini.WriteBool(section, QStringLiteral("AutoSend"), entries_[n].autoSend);
  }
  return ini.UpdateFile();
}

int TButtonList::Import(const QString &fileName) {
  const QList<TMarroButton> buttons = ReadButtons(fileName);
  for (const TMarroButton &button : buttons)
    AddOrUpdate(button);
  // The count is the number of entries read from the file, including ones that only updated
  // existing entries and repeats within the file.
  return int(buttons.size());
}

QList<TButtonSlot> PageSlots(int page, int count) {
  QList<TButtonSlot> buttons;
  // Pages below 1 count as page 1. For page 2 with 13 entries, the slots are numbers 11 to 20,
  // where 11 to 13 show entries 10 to 12 and the rest get -1.
  const int first = (std::max(page, 1) - 1) * TButtonList::kPageSize;
  for (int i = 0; i < TButtonList::kPageSize; ++i) {
    const int index = first + i;
    buttons.append({index + 1, index < count ? index : -1});
  }
  return buttons;
}

QString ButtonCaption(const QString &text, int buttonWidth) {
  // For a width of 100, 12.5 rounds to 13, so a 20-character text becomes its first 11 characters
  // plus "..".
  const int limit = int(std::lround(buttonWidth / 8.0));
  if (text.size() <= limit)
    return text;
  return text.left(std::max(limit - 2, 0)) + QStringLiteral("..");
}

int ButtonWidth(int barWidth) {
  // A bar width of 400 gives 400 / 10 - 5 = 35; small or negative widths clamp to 0.
  return std::max(barWidth / TButtonList::kPageSize - 5, 0);
}

QString FillMemberName(const QString &text, const QString &member) {
  QString filled = text;
  ReplaceNoCase(filled, u"<username>", member);
  return filled;
}
