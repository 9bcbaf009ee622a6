/*
 * Keeps the user's rights in the current room and turns them into the moderation commands the
 * window offers, plus the system lines it shows. The constructor connects the session's room
 * events to handlers. These update rights_ and rebuild offers_, repaint the member list, whose
 * look depends on the moderator and voice-ban lists, and forward list and log replies as signals.
 * Menu commands go to the session's client, either at once or as a TStep whose question a window
 * asks before running its action. Rights are cleared on every join, so commands stay hidden until
 * the next rights arrive.
 */
#include "rooms/CRoomModeration.h"

#include "compose/UPostLine.h"
#include "rooms/CRoomSession.h"
#include "settings/ULanguage.h"
#include "shell/CSessionSupervisor.h"

namespace {

QString Lower(const QString &name) {
  return name.toLower();
}

} // namespace

TRoomModeration::TRoomModeration(TSessionSupervisor &session, TRoomSession &room, QObject *parent)
    : QObject(parent), session_(session), room_(room) {
  TClock &clock = session_.Clock();
  // The own-ban signal comes kOwnVoiceBanDelayMs after the ban. Restarting the timer on a second
  // ban pushes it back.
  tiOwnVoiceBan = clock.CreateOneShotTimer(kOwnVoiceBanDelayMs, [this] { emit ownVoiceBanned(); });
  tiRoomCreated = clock.CreateOneShotTimer(kCreatedDelayMs, [this] {
    // Only while the window is still in the room that was created.
    if (createdRoom_.isEmpty() || room_.RoomName().compare(createdRoom_, Qt::CaseInsensitive) != 0)
      return;
    // Merged into whatever offers exist when the timer fires. The privacy switch offered is the
    // opposite of the room's state.
    TModOffers offers = offers_;
    offers.kick = true;
    offers.setPrivate = !createdPrivate_;
    offers.setPublic = createdPrivate_;
    SetOffers(offers);
    Line(QStringLiteral("You have successfully created this room."));
    Line(QStringLiteral("Your room is set to: ") +
         (createdPrivate_ ? QStringLiteral("Private (Invite Only). Use the Invite feature to "
                                           "permit access to this room.")
                          : QStringLiteral("Public (Anybody Can Join).")));
    if (createdPrivate_)
      Line(QStringLiteral("Those permitted will be able to rejoin this room even if they leave, "
                          "until Kicked by you."));
    Line(QStringLiteral("Until this room closes you have rights to Kick people by right clicking "
                        "their name in the chatter list, and clicking Kick."));
  });

  using S = TSessionSupervisor;
  // Every join wipes rights and offers, so nothing from the previous room stays offered.
  connect(&session_, &S::roomJoined, this, [this] { ClearRights(); });
  connect(&session_, &S::roomRights, this, &TRoomModeration::RightsReceived);
  connect(&session_, &S::roomPrivacy, this, &TRoomModeration::PrivacyChanged);
  connect(&session_, &S::roomRating, this, &TRoomModeration::RatingChanged);
  connect(&session_, &S::moderatorAdded, this, &TRoomModeration::ModeratorAdded);
  connect(&session_, &S::moderatorRemoved, this, &TRoomModeration::ModeratorRemoved);
  connect(&session_, &S::voiceBanned, this, &TRoomModeration::VoiceBanned);
  connect(&session_, &S::voiceUnbanned, this, &TRoomModeration::VoiceUnbanned);
  connect(&session_, &S::roomCreated, this, &TRoomModeration::RoomCreated);
  connect(&session_, &S::banList, this,
          [this](const QStringList &names) { emit listReceived(TModList::Bans, names); });
  connect(&session_, &S::moderatorList, this,
          [this](const QStringList &names) { emit listReceived(TModList::Moderators, names); });
  connect(&session_, &S::voiceBanList, this,
          [this](const QStringList &names) { emit listReceived(TModList::VoiceBans, names); });
  connect(&session_, &S::moderationLog, this,
          [this](int code, const QString &moderator, const QString &target, const QDateTime &time) {
            emit logRow(time, LogAction(code, moderator, target));
          });
}

TRoomModeration::~TRoomModeration() = default;

bool TRoomModeration::IsOwn(const QString &name) const {
  return room_.IsOwnName(name);
}

QString TRoomModeration::RoomName() const {
  return room_.RoomName();
}

TModRole TRoomModeration::Role() const {
  const QString own = session_.UserName();
  // An empty user name is never owner or moderator. This also keeps an empty owner from matching
  // it.
  if (own.isEmpty())
    return TModRole::Member;
  // Owner is checked first, so an owner who is also on the moderator list counts as Owner.
  if (!rights_.owner.isEmpty() && rights_.owner.compare(own, Qt::CaseInsensitive) == 0)
    return TModRole::Owner;
  return IsOnModeratorList(own) ? TModRole::Moderator : TModRole::Member;
}

bool TRoomModeration::IsOnModeratorList(const QString &name) const {
  // This works only because RightsReceived and ModeratorAdded store the names lower-cased.
  return rights_.moderators.contains(Lower(name));
}

bool TRoomModeration::IsModerator(const QString &name) const {
  return (!rights_.owner.isEmpty() && rights_.owner.compare(name, Qt::CaseInsensitive) == 0) ||
         IsOnModeratorList(name);
}

bool TRoomModeration::IsVoiceBanned(const QString &name) const {
  // secondList holds the voice-banned names, lower-cased like the moderators.
  return rights_.secondList.contains(Lower(name));
}

void TRoomModeration::Line(const QString &html, const QString &icon) {
  room_.ShowSystemLine(html, icon);
}

void TRoomModeration::SetOffers(const TModOffers &offers) {
  // offersChanged fires only on a real change, so handlers may call this freely.
  if (offers == offers_)
    return;
  offers_ = offers;
  emit offersChanged();
}

void TRoomModeration::OfferPrivacy(TModOffers &offers) const {
  // Exactly one of the two is offered: the one that flips the current state.
  offers.setPrivate = !rights_.isPrivate;
  offers.setPublic = rights_.isPrivate;
}

void TRoomModeration::OfferModeratorCommands(TModOffers &offers) const {
  offers.kick = true;
  offers.roomModeration = true;
  OfferPrivacy(offers);
  offers.banList = true;
  offers.voiceBan = true;
  offers.voiceBanList = true;
  offers.viewLog = true;
}

void TRoomModeration::PrivacyLine(bool isPrivate) {
  Line(isPrivate ? QStringLiteral("This room is now set to Private (Invite Only).")
                 : QStringLiteral("This room is now set to Public (Anybody Can Join)."),
       isPrivate ? QStringLiteral("RoomPrivate.png") : QStringLiteral("RoomPublic.png"));
}

// ---- events

void TRoomModeration::ClearRights() {
  // The welcome of a room just created stays due: its join comes after the
  // creation, and the welcome checks the room when it is time.
  rights_ = {};
  SetOffers({});
}

void TRoomModeration::RightsReceived(const TRoomRights &rights) {
  rights_ = rights;
  // Lower-cased once here, so every later contains() compares like with like.
  for (QString &name : rights_.moderators)
    name = Lower(name);
  for (QString &name : rights_.secondList)
    name = Lower(name);
  // A missing voice port gets a default, chosen by whether the room has one particular name.
  if (rights_.voicePort.isEmpty())
    rights_.voicePort = RoomName().compare(QStringLiteral("Kivora"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("6102")
                            : QStringLiteral("6103");
  // Built from scratch rather than from offers_, so commands whose rights were lost are hidden
  // again.
  TModOffers offers; // everything hidden first
  const TModRole role = Role();
  if (role == TModRole::Owner) {
    OfferModeratorCommands(offers);
    offers.setAdult = true;
    offers.autoGreet = true;
    // The greet item is ticked from the stored switch; an unset callback leaves it unticked.
    offers.autoGreetChecked = AutoGreetSwitch && AutoGreetSwitch();
    offers.autoGreetEdit = true;
    offers.moderatorList = true;
    offers.makeModerator = true;
  } else if (role == TModRole::Moderator) {
    OfferModeratorCommands(offers);
  }
  SetOffers(offers);
  // Only the owner sees the room's privacy announced when rights arrive.
  if (role == TModRole::Owner)
    PrivacyLine(rights_.isPrivate);
  // Row fonts read the moderator and voice-ban lists, so every row is repainted.
  room_.Members().Repaint();
}

void TRoomModeration::PrivacyChanged(bool isPrivate) {
  // Ignored outside a room. The line is shown before rights_ is updated, and only an owner or
  // moderator gets the privacy toggle refreshed.
  if (!room_.InRoom())
    return;
  PrivacyLine(isPrivate);
  rights_.isPrivate = isPrivate;
  if (Role() != TModRole::Member) {
    TModOffers offers = offers_;
    OfferPrivacy(offers);
    SetOffers(offers);
  }
}

void TRoomModeration::RatingChanged(const QString &word) {
  // Any word other than "adult", in any letter case, counts as General.
  const bool adult = word.compare(QStringLiteral("adult"), Qt::CaseInsensitive) == 0;
  const QString rating =
      adult ? LangText(u"txt_msg_chat_room_rating_adult", QStringLiteral("Adult"))
            : LangText(u"txt_msg_chat_room_rating_general", QStringLiteral("General"));
  Line(
      QStringLiteral(" ") +
      HtmlEscaped(LangText(u"txt_msg_chat_room_rating", QStringLiteral("This room is now rated"))) +
      QStringLiteral(": ") + HtmlEscaped(rating));
  TModOffers offers = offers_;
  const bool owner = Role() == TModRole::Owner;
  // The owner is offered the opposite of the new rating; anyone else has both choices switched
  // off.
  offers.setGeneral = owner && adult;
  offers.setAdult = owner && !adult;
  SetOffers(offers);
}

void TRoomModeration::ModeratorAdded(const QString &name) {
  // Checked first, so a repeated notice does not add a duplicate.
  if (!IsOnModeratorList(name))
    rights_.moderators.append(Lower(name));
  // Becoming a moderator yourself adds the moderator commands at once, without waiting for new
  // rights.
  if (IsOwn(name)) {
    TModOffers offers = offers_;
    OfferModeratorCommands(offers);
    SetOffers(offers);
  }
  room_.Members().Repaint();
}

void TRoomModeration::ModeratorRemoved(const QString &name) {
  // removeAll returns the number removed. Zero means the name was not listed, and nothing changes,
  // not even a repaint.
  if (!rights_.moderators.removeAll(Lower(name)))
    return;
  if (IsOwn(name)) {
    TModOffers offers = offers_;
    // Takes away the moderator and owner list commands; the privacy and rating items are left as
    // they were.
    offers.banList = offers.voiceBanList = offers.moderatorList = false;
    offers.kick = offers.makeModerator = offers.voiceBan = false;
    offers.roomModeration = offers.viewLog = false;
    SetOffers(offers);
  }
  room_.Members().Repaint();
}

void TRoomModeration::VoiceBanned(const QString &name) {
  // A name already listed is not added twice and needs no repaint, but the line below is still
  // shown.
  if (!IsVoiceBanned(name)) {
    rights_.secondList.append(Lower(name));
    room_.Members().Repaint();
  }
  if (IsOwn(name)) {
    // Restarts the delay after which ownVoiceBanned is emitted.
    tiOwnVoiceBan->Restart();
    Line(QStringLiteral("You have been blocked from keying up on voice."));
  } else {
    Line(QStringLiteral("User: ") + HtmlEscaped(name) +
         QStringLiteral(" has been blocked from keying up on voice."));
  }
}

void TRoomModeration::VoiceUnbanned(const QString &name) {
  // Nothing is shown for a name that was not on the list.
  if (!rights_.secondList.removeAll(Lower(name)))
    return;
  room_.Members().Repaint();
  if (IsOwn(name))
    Line(QStringLiteral("You are no longer blocked from keying up on voice."));
  else
    Line(QStringLiteral("User: ") + HtmlEscaped(name) +
         QStringLiteral(" is no longer blocked from keying up on voice."));
}

void TRoomModeration::RoomCreated(const QString &room, bool isPrivate) {
  // A second creation before the timer fires replaces the first, so only the latest room gets the
  // welcome.
  createdRoom_ = room;
  createdPrivate_ = isPrivate;
  tiRoomCreated->Restart();
}

// ---- member commands

TRoomModeration::TStep TRoomModeration::Kick(const QString &name) {
  // Building the step sends nothing: the window asks the question and runs the action only on
  // confirmation. The action holds this, so it must not run after this object is gone.
  return {QStringLiteral("Are you sure you want to kick ") + name + u'?',
          [this, name] { session_.Client().KickFromRoom(name); }};
}

QString TRoomModeration::ModeratorCaption(const QString &name) const {
  return IsOnModeratorList(name)
             ? LangText(u"txt_remove_from_moderators", QStringLiteral("Remove From Moderators"))
             : LangText(u"txt_make_user_moderator", QStringLiteral("Make User Moderator"));
}

QString TRoomModeration::VoiceBanCaption(const QString &name) const {
  return IsVoiceBanned(name) ? LangText(u"txt_remove_voice_ban", QStringLiteral("Remove Voice Ban"))
                             : LangText(u"txt_voice_ban_user", QStringLiteral("Voice Ban User"));
}

TRoomModeration::TStep TRoomModeration::ToggleModerator(const QString &name) {
  // The room is captured when the question is built, so the action targets that room even if the
  // window moves on before the user confirms.
  const QString room = RoomName();
  if (IsOnModeratorList(name))
    return {QStringLiteral("Are you sure you want to remove ") + name +
                QStringLiteral(" from room moderators?"),
            [this, name, room] { session_.Client().RemoveModerator(name, room); }};
  return {QStringLiteral("Are you sure you want to make ") + name +
              QStringLiteral(" a room moderator?"),
          [this, name, room] { session_.Client().AddModerator(name, room); }};
}

TRoomModeration::TStep TRoomModeration::ToggleVoiceBan(const QString &name) {
  const QString room = RoomName();
  if (IsVoiceBanned(name))
    return {QStringLiteral("Are you sure you want to remove voice ban ") + name + u'?',
            [this, name, room] { session_.Client().VoiceUnban(name, room); }};
  return {QStringLiteral("Are you sure you want to voice ban ") + name + u'?',
          [this, name, room] { session_.Client().VoiceBan(name, room); }};
}

// ---- the room moderation menu

void TRoomModeration::SetPrivate(bool isPrivate) {
  if (isPrivate)
    session_.Client().SetRoomPrivate();
  else
    session_.Client().SetRoomPublic();
}

void TRoomModeration::SetRating(bool adult) {
  session_.Client().SetRoomRating(adult);
}

void TRoomModeration::RequestList(TModList list) {
  TKivoraClient &client = session_.Client();
  switch (list) {
  case TModList::Bans:
    client.RequestBanList(RoomName());
    break;
  case TModList::Moderators:
    client.RequestModeratorList(RoomName());
    break;
  case TModList::VoiceBans:
    client.RequestVoiceBanList(RoomName());
    break;
  }
}

void TRoomModeration::RequestLog() {
  // The view is cleared before asking, so the rows of the new reply do not join those of an
  // earlier one.
  emit logCleared();
  session_.Client().RequestModerationLog(RoomName());
}

// ---- the list windows

QString TRoomModeration::ListCaption(TModList list) {
  switch (list) {
  case TModList::Bans:
    return QStringLiteral("Ban List");
  case TModList::Moderators:
    return QStringLiteral("Moderator List");
  case TModList::VoiceBans:
    return QStringLiteral("Voice Ban List");
  }
  // Reached only for a value outside the three lists.
  return {};
}

std::optional<QString> TRoomModeration::AddToList(TModList list, const QString &name,
                                                  const QStringList &shown) {
  // Checked case-insensitively against the names the window shows. A duplicate returns the message
  // and sends nothing.
  if (shown.contains(name, Qt::CaseInsensitive)) {
    static const char *const lists[] = {" already on ban list!", " already on moderator list!",
                                        " already on voice ban list!"};
    // The text is picked by the list's numeric value, so these texts, like those in
    // RemoveQuestion, must follow the order of TModList's values.
    return QStringLiteral("User: ") + name + QLatin1String(lists[int(list)]);
  }
  TKivoraClient &client = session_.Client();
  switch (list) {
  case TModList::Bans:
    client.RoomBan(name, RoomName());
    break;
  case TModList::Moderators:
    client.AddModerator(name, RoomName());
    break;
  case TModList::VoiceBans:
    client.VoiceBan(name, RoomName());
    break;
  }
  return std::nullopt;
}

QString TRoomModeration::RemoveQuestion(TModList list, const QString &name) {
  static const char *const lists[] = {" from the ban list?", " from the moderator list?",
                                      " from the voice ban list?"};
  return QStringLiteral("Are you sure you want to remove ") + name +
         QLatin1String(lists[int(list)]);
}

void TRoomModeration::RemoveFromList(TModList list, const QString &name) {
  TKivoraClient &client = session_.Client();
  switch (list) {
  case TModList::Bans:
    client.RoomUnban(name, RoomName());
    break;
  case TModList::Moderators:
    client.RemoveModerator(name, RoomName());
    break;
  case TModList::VoiceBans:
    client.VoiceUnban(name, RoomName());
    break;
  }
}

// Codes 1 to 9 map to fixed phrases, naming the target only where a member was acted on; any other
// code gives an empty string.
QString TRoomModeration::LogAction(int code, const QString &moderator, const QString &target) {
  const QString m = QStringLiteral("Moderator: ") + moderator;
  switch (code) {
  case 1:
    return m + QStringLiteral(" Kicked: ") + target;
  case 2:
    return m + QStringLiteral(" Locked this room");
  case 3:
    return m + QStringLiteral(" Unlocked this room");
  case 4:
    return m + QStringLiteral(" Set this room to Adult");
  case 5:
    return m + QStringLiteral(" Set this room to General");
  case 6:
    return m + QStringLiteral(" Banned: ") + target;
  case 7:
    return m + QStringLiteral(" Unbanned: ") + target;
  case 8:
    return m + QStringLiteral(" Voice Banned: ") + target;
  case 9:
    return m + QStringLiteral(" Voice Unbanned: ") + target;
  default:
    return {};
  }
}
