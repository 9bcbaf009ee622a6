/*
 * Keeps the room's members as a list model for a view and works out each row's look on demand.
 * TRoomMembers holds TUser records in a vector sorted by lower-cased name; LowerBound's binary
 * search serves Find, Member and Add. Add and Remove wrap each change in the model's insert or
 * remove calls so that attached views stay in step. Look-only changes go through Repaint, which
 * marks every row changed. data then computes text, font, colours and the icon slot from the
 * record and the callbacks the owner sets, using plain looks when a callback is unset.
 */
#include "rooms/CRoomMembers.h"

#include "common/UText.h"

#include <QFont>

#include <algorithm>

void TUMsgs::Add(const QString &post) {
  // Slots cycle 1, 2, 3, 1 and so on. From 0, the first post goes to array slot 0, and the fourth
  // post overwrites the first. count keeps growing past three.
  last = last % 3 + 1;
  posts[last - 1] = post;
  ++count;
}

std::optional<QColor> LevelColour(const QString &level) {
  static const char *const colours[] = {"#800080", "#FF8000", "#018BFF", "#FF01B4",
                                        "#008000", "#8080FF", "#000080", "#000000"};
  bool ok = false;
  const int n = level.toInt(&ok);
  // The size check rejects texts that toInt would still accept, such as "01" or "+3". Only "1" to
  // "8" pick one of the eight colours, with "1" taking the first.
  if (!ok || level.size() != 1 || n < 1 || n > 8)
    return std::nullopt;
  return QColor(QLatin1String(colours[n - 1]));
}

int MemberIconSlot(const TMemberLook &look) {
  // Rows: not on voice, idle; on voice; talking; on voice idle; voice-blocked;
  // voice-blocked idle. Columns: without a level colour, with one, with one
  // and a cam.
  static const int table[7][3] = {{0, 8, 16},  {4, 11, 15}, {2, 9, 17}, {7, 14, 19},
                                  {5, 12, 18}, {3, 10, 20}, {6, 13, 21}};
  // Not on voice picks row 0 or 1 by idle. Voice-blocked wins over talking and idle (rows 5 and
  // 6), and an unblocked idle voice member is row 4; otherwise talking picks row 3 over row 2.
  // Example: on voice, talking, with a level colour and a cam gives row 3, column 2, slot 19.
  int row;
  if (!look.onVoice)
    row = look.idle ? 1 : 0;
  else if (look.voiceBlocked)
    row = look.idle ? 6 : 5;
  else if (look.idle)
    row = 4;
  else
    row = look.talking ? 3 : 2;
  const int column = !look.levelColour ? 0 : (look.cam ? 2 : 1);
  return table[row][column];
}

TRoomMembers::TRoomMembers(QObject *parent) : QAbstractListModel(parent) {}
TRoomMembers::~TRoomMembers() = default;

int TRoomMembers::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(members_.size());
}

int TRoomMembers::LowerBound(const QString &lowerName) const {
  // Each comparison lower-cases the stored name again. Add inserts with the same lowering, which
  // keeps the vector in the order this search expects.
  const auto it = std::lower_bound(members_.begin(), members_.end(), lowerName,
                                   [](const std::unique_ptr<TUser> &user, const QString &key) {
                                     return user->name.toLower() < key;
                                   });
  return int(it - members_.begin());
}

int TRoomMembers::Find(const QString &name) const {
  const QString key = name.toLower();
  const int at = LowerBound(key);
  // lower_bound gives the first position that is not less, so equality is checked here, since the
  // name may be absent.
  return at < Count() && members_[size_t(at)]->name.toLower() == key ? at : -1;
}

TUser *TRoomMembers::Member(const QString &name) {
  const int at = Find(name);
  return at < 0 ? nullptr : members_[size_t(at)].get();
}

QStringList TRoomMembers::Names() const {
  QStringList names;
  for (const auto &user : members_)
    names.append(user->name);
  return names;
}

TUser &TRoomMembers::Add(const QString &name, std::int64_t now, bool blocked) {
  // A member already present, in any letter case, is returned unchanged: blocked and the times are
  // not touched.
  if (TUser *user = Member(name))
    return *user;
  const int at = LowerBound(name.toLower());
  auto user = std::make_unique<TUser>();
  user->name = name;
  user->entered = user->lastActivity = now;
  user->blocked = blocked;
  // The insert must sit between beginInsertRows and endInsertRows, at the same row, so that
  // attached views shift their rows correctly.
  beginInsertRows({}, at, at);
  TUser &added = *user;
  members_.insert(members_.begin() + at, std::move(user));
  endInsertRows();
  emit countChanged(Count());
  return added;
}

bool TRoomMembers::Remove(const QString &name) {
  const int at = Find(name);
  if (at < 0)
    return false;
  beginRemoveRows({}, at, at);
  members_.erase(members_.begin() + at);
  endRemoveRows();
  emit countChanged(Count());
  return true;
}

void TRoomMembers::Clear() {
  beginResetModel();
  members_.clear();
  endResetModel();
  emit countChanged(0);
}

void TRoomMembers::Repaint() {
  if (!members_.empty())
    emit dataChanged(index(0), index(Count() - 1));
}

bool TRoomMembers::CheckIdle(std::int64_t now) {
  bool changed = false;
  for (const auto &user : members_) {
    // Idle means strictly more than 200000 ms: a member last active 200000 ms ago is not idle,
    // while one at 200001 ms is.
    const bool idle = now - user->lastActivity > kIdleAfterMs;
    changed |= idle != user->idle;
    user->idle = idle;
  }
  // Repaints once for the whole pass, and only if some member's idle flag flipped.
  if (changed)
    Repaint();
  return changed;
}

int TRoomMembers::IconSlot(const TUser &user) const {
  TMemberLook look;
  look.levelColour = LevelColour(user.level).has_value();
  look.onVoice = IsOnVoice && IsOnVoice(user.name);
  look.voiceBlocked = IsVoiceBlocked && IsVoiceBlocked(user.name);
  look.cam = HasCam && HasCam(user.name);
  look.talking = IsTalking && IsTalking(user.name);
  look.idle = user.idle;
  return MemberIconSlot(look);
}

QString TRoomMembers::HoverText(const TUser &user, std::int64_t now) const {
  const QString crlf = QStringLiteral("\r\n");
  QString text = QStringLiteral("User: ") + user.name + crlf + crlf;
  text += QStringLiteral("Client: ") +
          (user.client.isEmpty() ? QStringLiteral("Unknown") : user.client) + crlf;
  if (user.header.version > 0)
    text += QStringLiteral("Version: ") + QString::number(user.header.version) + crlf;
  text +=
      QStringLiteral("Idle Time: ") + DurationText((now - user.lastActivity + 500) / 1000) + crlf;
  text +=
      QStringLiteral("Idle: ") + (user.idle ? QStringLiteral("Yes") : QStringLiteral("No")) + crlf;
  if (!user.sex.isEmpty())
    text += QStringLiteral("Sex: ") + user.sex + crlf;
  text += QStringLiteral("Filtered Count: ") + QString::number(user.filteredCount) + crlf + crlf;
  text += QStringLiteral("Rotating Previous Messages:") + crlf;
  int number = 0;
  // Slots are listed in array order, not by age. Empty slots are skipped without using a number,
  // so two posts show as 1 and 2.
  for (const QString &slot : user.recent.posts) {
    if (slot.isEmpty())
      continue;
    const QString shown =
        (slot.size() > 15 ? slot.left(15) + QStringLiteral("...") : slot).trimmed();
    text += crlf + QString::number(++number) + QStringLiteral(": \"") + shown + u'"';
  }
  return text + crlf;
}

TDisplayStyle TRoomMembers::RowStyle() const {
  return styles ? styles->Style(TDisplayStyleId::ListOtherUsername)
                : TDisplayStyles::DefaultStyle(TDisplayStyleId::ListOtherUsername);
}

QVariant TRoomMembers::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= Count())
    return {};
  const TUser &user = At(index.row());
  switch (role) {
  case Qt::DisplayRole:
    return user.secondLine.isEmpty() ? user.name : user.name + u'\n' + user.secondLine;
  case Qt::AccessibleTextRole:
  case NameRole:
    return user.name;
  case Qt::ToolTipRole:
    // Without Now, the idle time is measured from lastActivity itself, so it shows 0.
    return HoverText(user, Now ? Now() : user.lastActivity);
  case BlockedRole:
    return user.blocked;
  case IconSlotRole:
    return IconSlot(user);
  case Qt::DecorationRole:
    return IconForSlot ? IconForSlot(IconSlot(user)) : QVariant();
  case Qt::FontRole: {
    const TDisplayStyle style = RowStyle();
    QFont font(style.face, style.size);
    // Bold marks active members. The other font traits depend on callbacks that count as off when
    // unset.
    font.setBold(!user.idle);
    font.setUnderline(IsModerator && IsModerator(user.name));
    font.setItalic(IsVoiceBanned && IsVoiceBanned(user.name));
    font.setStrikeOut(user.blocked);
    return font;
  }
  case Qt::ForegroundRole:
    // A level colour for levels 1 to 8 overrides the style's colour.
    return LevelColour(user.level).value_or(RowStyle().colour);
  case Qt::BackgroundRole:
    // Highlighted only when both callbacks are set, the member is talking and a colour is
    // supplied.
    if (IsTalking && TalkingHighlight && IsTalking(user.name))
      if (const auto colour = TalkingHighlight())
        return *colour;
    return {};
  default:
    return {};
  }
}
