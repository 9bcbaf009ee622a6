/*
 * Holds the state of the room the user is in: the member list, the room name, topic and voice
 * server, the followed member and the time counters. It receives the session's room signals
 * (joins, posts, arrivals and leaves, status, kicks, levels, lag) and contact presence signals,
 * filters them through the block list and filters_, and emits rendered HTML lines. Sending,
 * blocking, moderation and command words are handled by four helpers, each created in the
 * constructor with a reference back to this session. The member list reaches moderation and
 * blocking through callbacks set there. Timers run the delayed first welcome, the just-entered
 * window, idle checks and the uptime counters.
 */
#include "rooms/CRoomSession.h"

#include "common/UColour.h"
#include "compose/CTranslator.h"
#include "compose/UPMText.h"
#include "conversations/CConversationManager.h"
#include "rooms/CButtonBar.h"
#include "rooms/CRoomBlocking.h"
#include "rooms/CRoomCommands.h"
#include "rooms/CRoomPosting.h"
#include "settings/CPreferences.h"
#include "settings/UHostPort.h"
#include "settings/ULanguage.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"

#include "common/UText.h"

#include <QFile>
#include <QHostInfo>
#include <QScopedValueRollback>
#include <QUrl>

namespace {

const QString kInformation = QStringLiteral("Information.png");

// A join's user line: a name, optionally byte 01 and a level.
std::pair<QString, QString> NameAndLevel(const QString &line) {
  // A line without byte 01 gives the whole line as the name and an empty level. Otherwise the text
  // after the first byte 01 is the level.
  const qsizetype mark = line.indexOf(QChar(0x01));
  if (mark < 0)
    return {line, {}};
  return {line.left(mark), line.mid(mark + 1)};
}

// "<font ydt " headers are a scrambled "<font inf " header: the part between
// the opener and ">" is restored by reversing its characters and rotating
// every printable ASCII character back by 13 places.
QString UnscrambleHeader(QStringView scrambled) {
  QString restored;
  restored.reserve(scrambled.size());
  // Reading from the last character to the first reverses the text. For the 95 printable codes
  // 32..126, adding 95 - 13 = 82 modulo 95 is the same as subtracting 13 with wrap-around: code 45
  // becomes 32, and code 33 becomes 115. Any other character is reversed but keeps its code.
  for (qsizetype i = scrambled.size() - 1; i >= 0; --i) {
    char16_t c = scrambled[i].unicode();
    if (c >= 32 && c < 127)
      c = char16_t(32 + (c - 32 + 95 - 13) % 95);
    restored += QChar(c);
  }
  return restored;
}

// The style header that leads a post, cut off the text; a scrambled one is
// restored first.
std::optional<QString> TakeAnyStyleHeader(QString &text) {
  // A plain style header is taken first. Only when there is none is the scrambled opener looked
  // for, case-insensitively, in the first 10 characters.
  if (auto header = TakeStyleHeader(text))
    return header;
  if (!text.left(10).startsWith(QLatin1String("<font ydt "), Qt::CaseInsensitive) ||
      !text.contains(u'>'))
    return std::nullopt;
  const qsizetype close = text.indexOf(u'>');
  if (close < 10)
    return std::nullopt;
  // The inner part runs from after the 10-character opener to the first ">". The text is cut
  // through that ">", so the body starts right after the header. The header is returned in the
  // "<font inf " form, so ParseStyleHeader handles both forms alike.
  const QString inner = text.mid(10, close - 10);
  text.remove(0, close + 1);
  return QStringLiteral("<font inf ") + UnscrambleHeader(inner) + u'>';
}

} // namespace

TRoomSession::TRoomSession(TSessionSupervisor &session, QObject *parent)
    : QObject(parent), session_(session) {
  TClock &clock = session_.Clock();
  tiJustEntered = clock.CreateTimer();
  tiJustEntered->SetInterval(kJustEnteredMs);
  // The timer stops itself after one tick, so while it is enabled it marks the window that follows
  // a join; Joined restarts it each time.
  tiJustEntered->OnTimer = [this] { tiJustEntered->SetEnabled(false); };
  tiWelcome = clock.CreateTimer();
  tiWelcome->SetInterval(kWelcomeDelayMs);
  // This is a one-shot timer. It runs the delayed welcome on the first join only.
  tiWelcome->OnTimer = [this] {
    tiWelcome->SetEnabled(false);
    Welcome();
  };
  tiIdleCheck = clock.CreateTimer();
  tiIdleCheck->SetInterval(kIdleCheckMs);
  tiIdleCheck->OnTimer = [this] { members_.CheckIdle(NowMs()); };
  tiIdleCheck->SetEnabled(true);
  // programSeconds_ counts every tick. roomSeconds_ counts only while signed in and while the
  // window shows; an unset IsShowing counts as showing.
  tiStatistics = clock.CreateTimer(kStatisticsTickMs, [this] {
    ++programSeconds_;
    if (session_.SignedIn() && (!IsShowing || IsShowing()))
      ++roomSeconds_;
  });
  tiStatistics->SetEnabled(true);
  members_.Now = [this] { return NowMs(); };
  // The helpers are created after the timers. The member callbacks below dereference moderation_
  // and blocking_ only when they are called.
  commands_ = std::make_unique<TRoomCommands>(*this, session_);
  posting_ = std::make_unique<TRoomPosting>(*this, session_);
  blocking_ = std::make_unique<TRoomBlocking>(*this);
  moderation_ = std::make_unique<TRoomModeration>(session_, *this);
  members_.IsModerator = [this](const QString &name) { return moderation_->IsModerator(name); };
  members_.IsVoiceBanned = [this](const QString &name) { return moderation_->IsVoiceBanned(name); };
  members_.IsVoiceBlocked = [this](const QString &name) {
    return blocking_->VoiceBlocks().Contains(name);
  };

  using S = TSessionSupervisor;
  connect(&session_, &S::roomJoined, this, &TRoomSession::Joined);
  connect(
      &session_, &S::roomPostReceived, this,
      [this](const QString &sender, const QString &text) { ShowPost(sender, text, false, false); });
  connect(
      &session_, &S::roomActionReceived, this,
      [this](const QString &sender, const QString &text) { ShowPost(sender, text, true, false); });
  connect(&session_, &S::roomUserJoined, this, &TRoomSession::UserJoined);
  connect(&session_, &S::roomUserLeft, this, &TRoomSession::UserLeft);
  connect(&session_, &S::roomUserStatus, this, &TRoomSession::UserStatus);
  connect(&session_, &S::kickedFromRoom, this, &TRoomSession::Kicked);
  connect(&session_, &S::roomPrivateDenied, this, &TRoomSession::PrivateDenied);
  connect(&session_, &S::roomFull, this, &TRoomSession::RoomFull);
  // A contact's presence, reported in the room when the preferences ask.
  using C = TContactsController;
  using N = TContactNotice;
  TContactsController &contacts = session_.Contacts();
  // Each of the four contact signals gets its own connection. The notice kind is copied into each
  // lambda, so every connection reports its own kind.
  const std::pair<void (C::*)(const QString &), N> notices[] = {
      {&C::RoomContactOnline, N::Online},
      {&C::RoomContactIdle, N::Idle},
      {&C::RoomContactBack, N::Returned},
      {&C::RoomContactOffline, N::Offline}};
  for (const auto &[signal, notice] : notices)
    connect(&contacts, signal, this,
            [this, notice = notice](const QString &name) { ContactNotice(name, notice); });
  connect(&session_, &S::lagMeasured, this, [this](std::int64_t milliseconds) {
    // The lag is sent to the room as an ordinary post, in seconds with three decimals: 1234 ms
    // becomes "1.234".
    PostText(QStringLiteral("Messenger Lag Time: ") +
                 QString::number(milliseconds / 1000.0, 'f', 3) + QStringLiteral(" seconds"),
             false);
  });
  connect(&session_, &S::roomUserLevel, this, [this](const QString &name) {
    // The level comes from the client's room user list. The list is repainted whenever the member
    // exists, even if the client does not know the name.
    if (TUser *user = members_.Member(name)) {
      if (const TKivoraUser *known = session_.Client().RoomUsers().Find(name))
        user->level = known->level;
      members_.Repaint();
    }
  });
  connect(&session_, &S::roomUserLevels, this, [this] {
    for (const TKivoraUser &known : session_.Client().RoomUsers().Users())
      if (TUser *user = members_.Member(known.name))
        user->level = known.level;
    members_.Repaint();
  });
}

TRoomSession::~TRoomSession() = default;

void TRoomSession::SetSmileys(const TSmileys *smileys) {
  // A null set falls back to the shared smileys. rc_ gets the same pointer, so the filters, input
  // classification and rendering all use one set.
  smileys_ = smileys ? smileys : &SharedSmileys();
  rc_.Smileys = smileys_;
}

const TPreferences &TRoomSession::Prefs() const {
  return session_.Prefs();
}

TLineContext TRoomSession::LineContext() const {
  // The context is built on each call, with the default styles while none are set.
  return {Prefs(), styles_ ? *styles_ : defaultStyles_, programFolder_, rc_};
}

QString TRoomSession::VersionText() {
  return TSessionSupervisor::ProgramVersionText();
}

int TRoomSession::LineLimit() const {
  const int limit = Prefs().LineLimit();
  // A limit of zero or less from the preferences gives 400 lines.
  return limit > 0 ? limit : 400;
}

QString TRoomSession::OwnName() const {
  return session_.UserName();
}

bool TRoomSession::IsOwn(const QString &name) const {
  // Before a user name is known, no sender counts as the user's own. Names are compared without
  // regard to case.
  return !OwnName().isEmpty() && name.compare(OwnName(), Qt::CaseInsensitive) == 0;
}

std::int64_t TRoomSession::NowMs() const {
  return session_.Clock().Now().toMSecsSinceEpoch();
}

// ---- lines

QString TRoomSession::StampDisplay() const {
  // The value is the CSS display of the time stamp div, so the stamps can be hidden without
  // re-rendering lines.
  return timeStamps ? QStringLiteral("inline") : QStringLiteral("None");
}

void TRoomSession::ShowSystemLine(const QString &html, const QString &icon) {
  emit lineRendered(SystemLineHtml(LineContext(), html, icon), kSystemUser);
}

void TRoomSession::ShowStatusLine(const QString &text) {
  // Status lines carry the time of the session's clock in front of the text.
  emit statusLine(LineTimeText(session_.Clock().Now()) + u' ' + text);
}

void TRoomSession::ShowRefusedMessage(const QString &notice, const QString &sender,
                                      const QString &text) {
  emit refusedMessage(LineTimeText(session_.Clock().Now()) + u' ' + notice, sender, text);
}

// Conversation status lines and refused messages are shown in the room window.
void BindConversationNotices(TRoomSession &room, TConversationManager &conversations) {
  QObject::connect(&conversations, &TConversationManager::roomStatusLine, &room,
                   &TRoomSession::ShowStatusLine);
  QObject::connect(&conversations, &TConversationManager::messageRefused, &room,
                   &TRoomSession::ShowRefusedMessage);
}

// ---- joining

void TRoomSession::Joined(const QString &room, const QString &voiceServer, const QString &topic,
                          const QStringList &userLines) {
  voiceServer_ = voiceServer;
  // The member list is rebuilt from the join's user lines, and the blocked flag is taken from the
  // block list. Lines with an empty name are skipped.
  members_.Clear();
  roomName_ = room;
  topic_ = topic;
  const std::int64_t now = NowMs();
  const TBlockList &blocks = Prefs().blockList;
  for (const QString &line : userLines) {
    const auto [name, level] = NameAndLevel(line);
    if (name.isEmpty())
      continue;
    members_.Add(name, now, blocks.Contains(name)).level = level;
  }
  emit joined(room + QStringLiteral(" - Chat"));
  // Only the first join delays the welcome by kWelcomeDelayMs; every later join shows it at once.
  // Nothing here resets joinedBefore_.
  if (joinedBefore_) {
    Welcome();
  } else {
    joinedBefore_ = true;
    tiWelcome->Restart();
  }
  tiJustEntered->Restart();
  roomSeconds_ = 0;
}

void TRoomSession::Welcome() {
  // Each text is looked up by key with an English fallback and then HTML-escaped.
  const auto text = [](const char16_t *key, const char *english) {
    return HtmlEscaped(LangText(QStringView(key), QLatin1String(english)));
  };
  ShowSystemLine(text(u"txt_msg_chat_room_gifts",
                      "You can now send gifts to your friends! Visit our home page and follow the "
                      "Gifts menu at the top to check it out."),
                 kInformation);
  // The user count is read when Welcome runs. On the first join, members who arrive during the
  // delay are counted too.
  ShowSystemLine(text(u"txt_welcome_to", "Welcome to") + QStringLiteral(": ") +
                     HtmlEscaped(roomName_) +
                     (topic_.isEmpty() ? QString() : QStringLiteral(" - ") + HtmlEscaped(topic_)) +
                     QStringLiteral(" (") + QString::number(members_.Count()) + u' ' +
                     text(u"txt_welcome_to_users", "Users") + QStringLiteral(")."),
                 kInformation);
  ShowSystemLine(text(u"txt_msg_chat_room_terms", "Chat: Please note terms apply. By entering this "
                                                  "room you give implied consent.") +
                     QStringLiteral(" <a href=\"chatroomterms\" class=\"hlink\">") +
                     text(u"txt_msg_chat_room_click_here", "Click Here") + QStringLiteral("</a> ") +
                     text(u"txt_msg_chat_room_view_terms", "to view the terms."),
                 kInformation);
  ShowSystemLine(text(u"txt_msg_chat_room_priv_terms",
                      "Chat: Please do not post private data of other users without consent. This "
                      "will result in a ban and no refunds are available."),
                 kInformation);
}

// ---- posts

void TRoomSession::ShowPost(const QString &sender, const QString &text, bool action, bool local) {
  const TPreferences &prefs = Prefs();
  const bool own = IsOwn(sender);
  // The server's echo of the user's own post is skipped; SendNextPiece already showed it as local.
  if (own && prefs.renderImmediately && !local)
    return; // shown when it was sent
  const std::int64_t now = NowMs();
  // The sender's record is taken before any filter, so filteredCount has a place to count. A
  // blocked sender's post adds the record but shows nothing.
  TUser &user = members_.Add(sender, now, prefs.blockList.Contains(sender));
  if (prefs.blockList.Contains(sender))
    return;
  if (!own) {
    // The fast-post filter applies only to other members and is timed with the clock's tick count.
    if (const auto notice = filters_.FastPost(sender, session_.Clock().TickCount())) {
      ++user.filteredCount;
      ShowStatusLine(*notice);
      return;
    }
  }
  const QString plain = PlainCopy(text);
  // The user's contacts, like the user, are spared the blank and repeat tests.
  const bool exempt = own || session_.Contacts().Buddies().Contains(sender);
  if (const auto notice = filters_.Content(sender, plain, user.recent, exempt, *smileys_)) {
    ++user.filteredCount;
    ShowStatusLine(*notice);
    return;
  }
  // Only a post that passed every filter updates the activity time and clears the idle mark. A
  // member coming back from idle makes changed true, which repaints the list.
  user.lastActivity = now;
  bool changed = user.idle;
  user.idle = false;
  const std::optional<QColor> highlight =
      !own && AlertScan ? AlertScan(sender, plain) : std::nullopt;

  QString body = text;
  const std::optional<QString> headerText = TakeAnyStyleHeader(body);
  if (headerText) {
    user.header = ParseStyleHeader(*headerText);
    // A V value of "K" clears the voice bar colours, and a value longer than one character
    // replaces them. Any other single character leaves them as they were.
    if (const auto v = user.header.Value(u"V")) {
      if (*v == u"K")
        user.voiceBarColours.clear();
      else if (v->size() > 1)
        user.voiceBarColours = {*v};
    }
    if (const auto sex = user.header.Value(u"SEX")) {
      // "M" and "F" map to the shown sex; any other value keeps the sex already known.
      const QString value = *sex == u"M"   ? QStringLiteral("Male")
                            : *sex == u"F" ? QStringLiteral("Female")
                                           : user.sex;
      changed |= value != user.sex;
      user.sex = value;
    }
    changed |= user.client != u"Kivora Messenger";
    user.client = QStringLiteral("Kivora Messenger");
  }
  if (changed)
    members_.Repaint();

  QString textShadow;
  // The stored header from an earlier post is not used here. A post without its own header renders
  // with an empty header.
  const TStyleHeader header = headerText ? user.header : TStyleHeader();
  const QString name =
      NameLinkHtml(LineContext(), sender, own, header, QStringLiteral("Comic Sans MS"),
                   action ? QStringLiteral(" ") : QStringLiteral(": "), &textShadow);
  const QString stamp = QStringLiteral("<div id=timestamp style=\"display: ") + StampDisplay() +
                        QStringLiteral("\">[") + LineTimeText(session_.Clock().Now()) +
                        QStringLiteral("] </div>");
  const QString avatar =
      header.Value(u"AV") && AvatarMarkup ? AvatarMarkup(*header.Value(u"AV")) : QString();
  int number = 0;
  const QString rendered = BodyHtml(LineContext(), sender, body, highlight, &number);
  emit lineRendered(stamp + avatar + name + textShadow + rendered +
                        (textShadow.isEmpty() ? QString() : QStringLiteral("</font>")),
                    sender);
  // The callback gets the body without its header, and the number that BodyHtml reported.
  if (PostShown)
    PostShown(sender, body, number);
}

// ---- enters and leaves

void TRoomSession::MovementLine(const QString &name, bool enter) {
  const QString stamp =
      QStringLiteral("<div id=timestamp style=\"display: ") + StampDisplay() +
      QStringLiteral("\"><font style=\"font-size:10pt; font-family: Comic Sans MS; "
                     "TEXT-DECORATION: none\"></b></u></i>[") +
      LineTimeText(session_.Clock().Now()) + QStringLiteral("] </div>");
  // Enter and leave lines are tagged as system lines, not as coming from the member.
  emit lineRendered(stamp + MovementLineHtml(LineContext(), enter, name), kSystemUser);
}

void TRoomSession::UserJoined(const QString &line) {
  const auto [name, level] = NameAndLevel(line);
  // A name already in the list is ignored, so a repeated arrival shows no second line.
  if (name.isEmpty() || members_.Find(name) >= 0)
    return;
  const bool blocked = Prefs().blockList.Contains(name);
  TUser &user = members_.Add(name, NowMs(), blocked);
  if (const TKivoraUser *known = session_.Client().RoomUsers().Find(name))
    user.level = known->level;
  // A level carried by the arrival line overrides the one the client knows.
  if (!level.isEmpty())
    user.level = level;
  if (blocked)
    return;
  // A blocked member or an arrival filtered for moving too often gets no line, and MemberEntered
  // is not called.
  if (const auto notice = filters_.Movement(name, true, session_.Clock().TickCount())) {
    ++user.filteredCount;
    ShowStatusLine(*notice);
    return;
  }
  MovementLine(name, true);
  if (MemberEntered)
    MemberEntered(name);
}

void TRoomSession::UserLeft(const QString &name) {
  // Leaves of names not in the list are ignored entirely, including the follow check.
  if (!members_.Remove(name))
    return;
  if (!Prefs().blockList.Contains(name)) {
    if (const auto notice = filters_.Movement(name, false, session_.Clock().TickCount()))
      ShowStatusLine(*notice);
    else
      MovementLine(name, false);
  }
  // The followed member stays in followed_, so following goes on after GotoUser moves the user.
  if (!followed_.isEmpty() && followed_.compare(name, Qt::CaseInsensitive) == 0) {
    ShowSystemLine(QStringLiteral("Attempting to follow: ") + HtmlEscaped(name), kInformation);
    session_.Client().GotoUser(name);
  }
}

void TRoomSession::UserStatus(const QString &name, const QString &status) {
  TUser *user = members_.Member(name);
  if (!user)
    return;
  const QString gaming = QStringLiteral("Gaming. Do Not Disturb.");
  // Only the gaming status, in any case, becomes the second line, written in this exact casing.
  // Every other status clears it, and the list is repainted only on a change.
  const QString line = status.compare(gaming, Qt::CaseInsensitive) == 0 ? gaming : QString();
  if (line != user->secondLine) {
    user->secondLine = line;
    members_.Repaint();
  }
}

void TRoomSession::Kicked() {
  ShowSystemLine(QStringLiteral("You have been kicked from ") + HtmlEscaped(roomName_) + u'.',
                 kInformation);
  // The room name is cleared after the line that names it.
  roomName_.clear();
  emit directoryWanted();
}

void TRoomSession::PrivateDenied() {
  // A refused join keeps the room the user is in.
  emit errorBox(QStringLiteral(
      "You are not permitted to join that room. It is private and invitation only."));
}

void TRoomSession::RoomFull() {
  ShowSystemLine(QStringLiteral(" Unable to join. Room full!"), kInformation);
}

void TRoomSession::ContactNotice(const QString &name, TContactNotice notice) {
  if (!Prefs().chatBuddyAlerts2)
    return;
  const std::int64_t tick = session_.Clock().TickCount();
  // Offline notices have one throttle, and online, idle and returned share the other. A negative
  // value means no notice has been shown yet.
  std::int64_t &last = notice == TContactNotice::Offline ? lastOfflineNotice_ : lastOnlineNotice_;
  const bool show = last < 0 || tick - last >= kNoticeThrottleMs;
  // The time is stored even when the notice is suppressed. With a throttle of T, notices at ticks
  // 0, T/2 and T show only the first, because T - T/2 < T.
  last = tick;
  if (!show)
    return;
  QString phrase, icon;
  switch (notice) {
  case TContactNotice::Online:
    phrase = LangText(u"txt_msg_chat_room_status_online", QStringLiteral("is now online"));
    icon = QStringLiteral("BuddyOnline.png");
    break;
  case TContactNotice::Idle:
    phrase = LangText(u"txt_msg_chat_room_status_idle", QStringLiteral("is now idle"));
    icon = QStringLiteral("BuddyIdle.png");
    break;
  case TContactNotice::Returned:
    phrase = LangText(u"txt_msg_chat_room_status_idle_returned",
                      QStringLiteral("has returned from idle"));
    icon = QStringLiteral("BuddyOnline.png");
    break;
  case TContactNotice::Offline:
    phrase = LangText(u"txt_msg_chat_room_status_offline", QStringLiteral("is now offline"));
    icon = QStringLiteral("BuddyOffline.png");
    break;
  }
  ShowSystemLine(
      HtmlEscaped(LangText(u"txt_msg_chat_room_status_contact", QStringLiteral("Contact"))) +
          QStringLiteral(": ") + HtmlEscaped(name) + u' ' + HtmlEscaped(phrase) +
          QStringLiteral(" (") + HtmlEscaped(LineDateTimeText(session_.Clock().Now())) +
          QStringLiteral(")."),
      icon);
}

// ---- sending (TRoomPosting)

void TRoomSession::Send(const QString &input) {
  posting_->Send(input);
}

void TRoomSession::PostText(const QString &text, bool action) {
  posting_->PostText(text, action);
}

void TRoomSession::SendWithMember(const QString &line, const QString &member) {
  posting_->SendWithMember(line, member);
}

void TRoomSession::PostTextWithMember(const QString &text, const QString &member) {
  posting_->PostTextWithMember(text, member);
}

void TRoomSession::PostStatusLine(const QString &text) {
  posting_->PostStatusLine(text);
}

QString TRoomSession::RenderMarkup(const QString &markup, const QString &sender) const {
  return FragmentHtml(LineContext(), sender, markup);
}

bool TRoomSession::IsOwner() const {
  // Outside a room the user is never the owner, whatever role moderation still holds.
  return InRoom() && moderation_->Role() == TModRole::Owner;
}

QString TRoomSession::SystemTextOrFallback(const QString &name, const QString &argument) const {
  const QString text = SystemText ? SystemText(name, argument) : QString();
  // An empty text from the callback, or an unset callback, gives the built-in fallback text.
  return text.isEmpty() ? SystemTextFallback(name) : text;
}

// ---- the user's choices

void TRoomSession::Leave() {
  session_.Client().LeaveRoom();
  // The window is hidden without waiting for the server.
  emit windowHidden();
}

void TRoomSession::ToggleFollow(const QString &name) {
  if (name.isEmpty())
    return;
  // Choosing the followed name again, in any case, stops following. A different name replaces the
  // old one without a "no longer following" line.
  if (followed_.compare(name, Qt::CaseInsensitive) == 0) {
    StopFollowing();
    return;
  }
  followed_ = name;
  ShowSystemLine(QStringLiteral("Now following: ") + HtmlEscaped(name) +
                     QStringLiteral(". You can go to Chat, Stop Following to disable this, or "
                                    "right click the user."),
                 kInformation);
}

void TRoomSession::StopFollowing() {
  if (followed_.isEmpty()) {
    ShowSystemLine(QStringLiteral("You were not following anybody."), kInformation);
    return;
  }
  ShowSystemLine(QStringLiteral("No longer following: ") + HtmlEscaped(followed_) + u'.',
                 kInformation);
  followed_.clear();
}

void TRoomSession::ToggleBlock(const QString &name) {
  blocking_->ToggleBlock(name);
}

void TRoomSession::ToggleVoiceBlock(const QString &name) {
  blocking_->ToggleVoiceBlock(name);
}

void TRoomSession::AddContact(const QString &name) {
  if (name.isEmpty() || IsOwn(name))
    return;
  emit addContactWanted(name);
}

void TRoomSession::LagTest() {
  session_.SendPing();
}

QString TRoomSession::StatisticsText() const {
  // Two U+00A6 characters separate the fields.
  const QString bar = QString(QChar(0xA6)) + QChar(0xA6);
  return QStringLiteral("Kivora Messenger Uptime: ") + DurationText(programSeconds_) +
         QStringLiteral(" ") + bar + QStringLiteral(" Room Time: ") + DurationText(roomSeconds_) +
         QStringLiteral(" ") + bar + QStringLiteral(" Sent: ") +
         TrafficText(session_.Client().BytesSent()) + QStringLiteral(" ") + bar +
         QStringLiteral(" Rcvd: ") + TrafficText(session_.Client().BytesReceived());
}

TClock &TRoomSession::Clock() const {
  return session_.Clock();
}

void TRoomSession::MemberDoubleClicked(const QString &name) {
  if (name.isEmpty() || IsOwn(name))
    return;
  // The doubleClickIggy preference makes a double click toggle the block instead of opening a
  // conversation. Empty names and the user's own name do nothing.
  if (Prefs().doubleClickIggy)
    ToggleBlock(name);
  else
    emit conversationWanted(name);
}

void TRoomSession::ViewProfile(const QString &name) {
  if (!name.isEmpty())
    session_.Contacts().ViewProfilePage(name);
}

void TRoomSession::ViewDisplayPicture(const QString &name) {
  if (!name.isEmpty())
    session_.Contacts().ViewDisplayPicture(name);
}

void TRoomSession::PostSystemText(const QString &name) {
  // The system text goes out as an ordinary post, so PostText expands its variables and checks the
  // connection.
  PostText(SystemTextOrFallback(name, {}), false);
}
