#pragma once
// The members of the room: one record per member (TUser), kept sorted by the
// lower-cased name so that every post finds its sender by binary search, and
// shown by a list view that asks for rows on demand. A change of look only
// (idle, blocked, level colours) repaints the rows; the rows are rebuilt only
// when members come or go.

#include "compose/UStyleHeader.h"
#include "settings/CDisplayStyles.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The last three plain posts of a member.
struct TUMsgs {
  QString posts[3];
  int last = 0;  // 1..3: the slot written last; 0 before the first
  int count = 0; // posts recorded
  void Add(const QString &post);
};

struct TUser {
  QString name;
  QString client; // "Kivora Messenger" once a styled post was seen
  QString sex;    // "Male", "Female" or empty
  QString secondLine;
  TStyleHeader header;
  std::int64_t lastActivity = 0; // milliseconds since the epoch
  std::int64_t entered = 0;
  TUMsgs recent;
  bool idle = false;
  bool blocked = false;
  int filteredCount = 0;
  QString level; // "1".."8" gives a name colour
  QStringList voiceBarColours;
};

// The name colour of a level "1".."8"; nothing for any other level.
std::optional<QColor> LevelColour(const QString &level);

// The slot (0..21) of the member icon set for a member's state.
struct TMemberLook {
  bool levelColour = false;
  bool cam = false;
  bool onVoice = false;
  bool talking = false;
  bool idle = false;
  bool voiceBlocked = false;
};
int MemberIconSlot(const TMemberLook &look);

class TRoomMembers : public QAbstractListModel {
  Q_OBJECT
public:
  static constexpr std::int64_t kIdleAfterMs = 200000;
  enum Role { IconSlotRole = Qt::UserRole + 1, NameRole, BlockedRole };

  explicit TRoomMembers(QObject *parent = nullptr);
  ~TRoomMembers() override;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  // Position of the member, or -1 (letter case ignored).
  int Find(const QString &name) const;
  TUser *Member(const QString &name);
  const TUser &At(int row) const { return *members_[size_t(row)]; }
  int Count() const { return int(members_.size()); }
  QStringList Names() const;

  // The existing record, or a new one entered and active at now.
  TUser &Add(const QString &name, std::int64_t now, bool blocked);
  bool Remove(const QString &name);
  void Clear();
  // Every row painted again (look-only changes).
  void Repaint();
  // Idle of every member at now; repaints when any changed.
  bool CheckIdle(std::int64_t now);

  // What the look depends on beyond the record.
  std::function<bool(const QString &name)> IsOnVoice;
  std::function<bool(const QString &name)> IsVoiceBlocked;
  std::function<bool(const QString &name)> IsModerator; // owner or moderator
  std::function<bool(const QString &name)> IsVoiceBanned;
  std::function<bool(const QString &name)> HasCam; // broadcasting a cam
  // Shown by the talk bar as talking now (the talking picture).
  std::function<bool(const QString &name)> IsTalking;
  // The background of the talking member's row; none: no highlight.
  std::function<std::optional<QColor>()> TalkingHighlight;
  // The icon of a slot (a window supplies the pictures); unset: none.
  std::function<QVariant(int slot)> IconForSlot;
  // Milliseconds since the epoch, for the hover text.
  std::function<std::int64_t()> Now;
  // The display styles whose member-list "Other Username" style the rows are
  // drawn in, read at every paint; unset: that style's defaults.
  const TDisplayStyles *styles = nullptr;

  // The hover text of a member at now (plain text).
  QString HoverText(const TUser &user, std::int64_t now) const;
  int IconSlot(const TUser &user) const;

signals:
  void countChanged(int count);

private:
  TDisplayStyle RowStyle() const;
  std::vector<std::unique_ptr<TUser>> members_; // sorted by lower-cased name
  int LowerBound(const QString &lowerName) const;
};
