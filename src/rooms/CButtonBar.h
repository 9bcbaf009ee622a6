#pragma once
// The room's bar of custom buttons (TMarroButton): each posts or inserts a
// prepared text, "<username>" standing for the selected member. The list is
// kept in "Buttons.ini" and shown ten to a page; a button past the end of the
// list shows its number and adds a new entry.

#include <QList>
#include <QString>

struct TMarroButton {
  QString name;
  QString command;
  bool autoSend = true;
  bool operator==(const TMarroButton &) const = default;
};

class TButtonList {
public:
  static constexpr int kPageSize = 10;

  const QList<TMarroButton> &Entries() const { return entries_; }
  int Count() const { return int(entries_.size()); }
  // The entry of that name (letter case ignored), or nullptr.
  const TMarroButton *Find(const QString &name) const;
  // Adds the entry, or gives the entry of the same name its command and
  // auto-send. An empty name or command changes nothing.
  void AddOrUpdate(const TMarroButton &button);
  // The entry named oldName takes name, command and auto-send; false when it
  // is gone, or when the new name belongs to another entry.
  bool Modify(const QString &oldName, const TMarroButton &button);
  bool Remove(const QString &name);

  // "Buttons.ini": [Data] Count, [ItemN] Name, Cmd, AutoSend (default true).
  // Entries with an empty name or command are skipped; so are repeated names.
  void Load(const QString &fileName);
  bool Save(const QString &fileName) const;
  // Adds or updates every entry of another file of the same format; returns
  // how many entries it held.
  int Import(const QString &fileName);

private:
  QList<TMarroButton> entries_;
};

// One button of a page: the entry it shows (index into the list), or, past
// the end of the list, only its number (from 1).
struct TButtonSlot {
  int number = 0;
  int entry = -1; // -1: past the end, the button adds
  bool operator==(const TButtonSlot &) const = default;
};
// The ten buttons of page (from 1) for a list of count entries.
QList<TButtonSlot> PageSlots(int page, int count);
// The caption of a button of the given width in pixels: text longer than the
// width / 8 (rounded) is cut to that length - 2 followed by "..".
QString ButtonCaption(const QString &text, int buttonWidth);
// The width of each of the ten buttons in a bar whose room left of "+" and
// "-" is barWidth.
int ButtonWidth(int barWidth);
// A button's text with every "<username>" (letter case ignored) replaced by
// the member's name (empty when none is selected).
QString FillMemberName(const QString &text, const QString &member);
