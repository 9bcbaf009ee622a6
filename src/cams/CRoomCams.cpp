/*
 * Ties the room to its cam client. The constructor creates the auto-view timer and then Bind
 * installs a handler for each client event; each handler turns its event into room lines, widget
 * signals or further client calls. SetRights and SetVideo connect and disconnect the client as the
 * room's host and port change, while the button and menu actions go straight to the client.
 * restartBroadcast_ carries a broadcast across a reconnect or an off-and-on, and pendingViews_ is
 * drained by the timer one name per tick. Most handlers do nothing while Exiting says the program
 * is closing.
 */
#include "cams/CRoomCams.h"

#include "common/UText.h"
#include "settings/ULanguage.h"

namespace {
QString Esc(const QString &text) {
  return text.toHtmlEscaped();
}
} // namespace

TRoomCams::TRoomCams(TClock &clock, TMarroCamClient &client, QObject *parent)
    : QObject(parent), clock_(clock), client_(client) {
  // The timer calls AutoViewNext every kAutoViewMs; OnCamBroadcasters enables it only when names
  // are waiting.
  tiAutoVideoView = clock_.CreateTimer(kAutoViewMs, [this] { AutoViewNext(); });
  // Runs after the timer exists, because the installed handlers use tiAutoVideoView.
  Bind();
}

TRoomCams::~TRoomCams() = default;

QString TRoomCams::Own() const {
  // Without an OwnName supplier the name is empty, and IsOwnName then matches nothing.
  return OwnName ? OwnName() : QString();
}

bool TRoomCams::IsOwnName(const QString &name) const {
  const QString own = Own();
  // Case is ignored, so "Bob" and "BOB" match; an empty own name never matches, not even an empty
  // sender.
  return !own.isEmpty() && own.compare(name, Qt::CaseInsensitive) == 0;
}

QString TRoomCams::TileName(const QString &sender) const {
  const QString spelled = MemberSpelling ? MemberSpelling(sender) : QString();
  // A sender the member list does not know, such as a viewer outside the room, keeps the name the
  // server sent.
  return spelled.isEmpty() ? sender : spelled;
}

void TRoomCams::Line(const QString &html) {
  if (ShowLine)
    ShowLine(html, kVideoIcon);
}

bool TRoomCams::Ask(const QString &question) const {
  // With no AskYesNo set, every question counts as yes and the action goes ahead.
  return !AskYesNo || AskYesNo(question);
}

QString TRoomCams::BroadcastCaption() const {
  // Follows broadcastTag_, the button's state, and not whether the client is really broadcasting.
  return broadcastTag_ ? LangText(u"txt_bottom_video_cam_stop")
                       : LangText(u"txt_bottom_video_cam_broadcast");
}

void TRoomCams::SetBroadcastTag(bool down) {
  broadcastTag_ = down;
  // Emits even when the value is unchanged, so the widget's caption is refreshed on every call.
  emit broadcastCaptionChanged(BroadcastCaption());
}

QString TRoomCams::VideoCountText() const {
  // Shows 0 while video is off even if the client still holds a broadcaster list.
  return LangText(u"txt_bottom_stat_video") + QStringLiteral(": ") +
         QString::number(videoOn_ ? client_.Broadcasters().size() : 0);
}

void TRoomCams::UpdateCount() {
  emit videoCountChanged(VideoCountText());
}

void TRoomCams::Bind() {
  TMarroCamClient &c = client_;
  // False when no Exiting supplier is set.
  const auto exiting = [this] { return Exiting && Exiting(); };
  c.OnCamConnect = [this] { Line(Esc(LangText(u"txt_bottom_video_connected"))); };
  // The sign-in was accepted: the widget is reset and shown, then the room is joined; an unset
  // RoomName joins with an empty name.
  c.OnCamWelcome = [this](const QString &) {
    emit popOutClosed();
    emit tilesCleared();
    emit widgetShown(true);
    Line(Esc(LangText(u"txt_bottom_video_logged_in")));
    client_.JoinVideoRoom(RoomName ? RoomName() : QString());
  };
  c.OnCamDisconnect = [this, exiting] {
    if (exiting())
      return;
    // Auto-view stops and its queue empties, so a later connection starts from its own broadcaster
    // list.
    tiAutoVideoView->SetEnabled(false);
    pendingViews_.clear();
    videoOn_ = false;
    UpdateCount();
    emit videoButtonChanged(false);
    emit popOutClosed();
    emit widgetShown(false);
    Line(Esc(LangText(u"txt_bottom_video_disconnected")));
    emit tilesCleared();
    emit membersChanged();
  };
  c.OnCamReconnecting = [this, exiting] {
    if (exiting())
      return;
    // Saved so that OnCamBroadcasters can resume the broadcast once the client has rejoined.
    restartBroadcast_ = client_.Broadcasting();
    Line(Esc(LangText(u"txt_bottom_video_reconnecting")));
  };
  c.OnCamStatusList = [this, exiting](const QStringList &) {
    if (!exiting())
      emit membersChanged();
  };
  c.OnCamBroadcasters = [this, exiting](const QStringList &names) {
    if (exiting())
      return;
    // The broadcast is always stopped and the tag cleared first; a broadcast resumes only through
    // the restart branch below.
    client_.StopBroadcast();
    SetBroadcastTag(false);
    emit ownTileReset(Own());
    Line(Esc(LangText(u"txt_bottom_video_ready")));
    UpdateCount();
    emit membersChanged();
    if (restartBroadcast_) {
      // Cleared before the call; with the tag now up, BroadcastClicked(false) takes the start path
      // without asking.
      restartBroadcast_ = false;
      BroadcastClicked(false);
    }
    // For names "Ann" and "" the queue becomes "Ann" and the timer starts; for "" alone the queue
    // stays empty and the timer stops.
    pendingViews_.clear();
    for (const QString &name : names)
      if (!name.isEmpty()) // a room without broadcasters may send one empty line
        pendingViews_.append(name);
    tiAutoVideoView->SetEnabled(!pendingViews_.isEmpty());
  };
  // Shared by started and stopped: the user's own name resets the own tile, any other name removes
  // that sender's tile.
  const auto broadcasterChanged = [this, exiting](const QString &name) {
    if (exiting())
      return;
    if (IsOwnName(name))
      emit ownTileReset(Own());
    else
      emit tileRemoved(TileName(name));
    UpdateCount();
    emit membersChanged();
  };
  c.OnCamBroadcastStarted = broadcasterChanged;
  c.OnCamBroadcastStopped = broadcasterChanged;
  // Unlike broadcasterChanged, this also runs while exiting and leaves the counter and member list
  // alone.
  c.OnCamViewEnded = [this](const QString &name) {
    if (IsOwnName(name))
      emit ownTileReset(Own());
    else
      emit tileRemoved(TileName(name));
  };
  c.OnCamViewStopped = [this](const QString &name) {
    emit tileRemoved(TileName(name));
    Line(Esc(LangText(u"txt_video_stopped_viewing") + name + u'.'));
  };
  c.OnCamBlocked = [this, exiting](const QString &name) {
    if (exiting())
      return;
    Line(Esc(LangText(u"txt_video_user_blocked_you") + name + u'.'));
    emit membersChanged();
  };
  c.OnCamUnblocked = [this, exiting](const QString &name) {
    if (exiting())
      return;
    Line(Esc(LangText(u"txt_video_user_unblocked_you") + name + u'.'));
    emit membersChanged();
  };
  // Video is marked off and the button raised; the client itself is not told to disconnect here.
  c.OnCamAuthFailed = [this] {
    Line(Esc(LangText(u"txt_video_wrong_password")));
    videoOn_ = false;
    emit videoButtonChanged(false);
  };
  c.OnCamLoggedInElsewhere = [this] {
    Line(Esc(LangText(u"txt_video_logged_in_elsewhere")));
    videoOn_ = false;
    emit videoButtonChanged(false);
    emit membersChanged();
  };
  c.OnCamMaxViewing = [this] { Line(Esc(LangText(u"txt_video_max_cams"))); };
  c.OnCamNoDevice = [this] { NoDevice(); };
  c.OnCamLagReply = [this] {
    // A reply with no test waiting, or a second reply to one test, is ignored.
    if (lagStart_ < 0)
      return; // no test of ours is waiting
    // Tick counts are in milliseconds: a start at 10000 and a reply at 10250 give "0.250 seconds".
    const double seconds = double(clock_.TickCount() - lagStart_) / 1000.0;
    lagStart_ = -1;
    if (PostText)
      PostText(QStringLiteral("Video Chat Lag Time: ") + QString::number(seconds, 'f', 3) +
               QStringLiteral(" seconds"));
  };
  c.OnCamFrame = [this, exiting](const QString &sender, const QByteArray &jpeg) {
    if (exiting())
      return;
    // A frame that does not decode costs only itself: the tile keeps its
    // last picture and its timer runs on.
    std::optional<QImage> picture = codec_.Decode(jpeg);
    if (!picture)
      return;
    emit frameShown(TileName(sender), *picture, IsOwnName(sender));
  };
}

void TRoomCams::SetRights(const QString &host, const QString &port) {
  // Taken before switching off, so video that was on comes back on at the new host and port even
  // when AutoVideo is off; an empty host leaves it off.
  const bool wasOn = videoOn_;
  host_ = host;
  port_ = port;
  if (videoOn_)
    SetVideo(false, false);
  if (host_.isEmpty())
    return; // the room has no video server
  if ((AutoVideo && AutoVideo()) || wasOn)
    SetVideo(true, false);
}

void TRoomCams::SetVideo(bool on, bool byUser) {
  if (!on) {
    // Already off: nothing changes, and any pending restart is kept.
    if (!videoOn_)
      return;
    // Noted so that a later switch-on not made by the user resumes the broadcast.
    restartBroadcast_ = client_.Broadcasting();
    videoOn_ = false;
    tiAutoVideoView->SetEnabled(false);
    pendingViews_.clear();
    // The broadcast is stopped and the video left before the client is disconnected.
    client_.StopBroadcast();
    client_.LeaveVideo();
    client_.Disconnect();
    SetBroadcastTag(false);
    emit videoButtonChanged(false);
    UpdateCount();
    return;
  }
  // The button is pushed back up and videoOn_ is left as it was.
  if (host_.isEmpty()) {
    emit videoButtonChanged(false); // no video server in this room
    return;
  }
  if (byUser)
    restartBroadcast_ = false;
  videoOn_ = true;
  emit videoButtonChanged(true);
  client_.SetDevice(ChosenDevice ? ChosenDevice() : -1);
  client_.SetFrameRate(kFrameRate);
  client_.Connect(Own(), Password ? Password() : QString(), port_, host_);
}

// restartBroadcast_ is cleared after SetVideo has set it, so leaving the room never resumes the
// broadcast later.
void TRoomCams::EndVideo() {
  SetVideo(false, false);
  restartBroadcast_ = false;
}

void TRoomCams::NoDevice() {
  SetBroadcastTag(false);
  if (ErrorBox)
    ErrorBox(LangText(u"txt_video_no_device"));
  emit videoPreferencesWanted();
}

void TRoomCams::BroadcastClicked(bool byUser) {
  if (broadcastTag_) {
    SetBroadcastTag(false);
    client_.StopBroadcast();
    return;
  }
  if (!VideoDevices || VideoDevices().isEmpty()) {
    NoDevice();
    return;
  }
  if (byUser && !Ask(LangText(u"txt_video_broadcast_rus")))
    return;
  // The tag goes down before StartBroadcast; if the client reports no device, OnCamNoDevice runs
  // NoDevice, which raises it again.
  SetBroadcastTag(true);
  client_.SetDevice(ChosenDevice ? ChosenDevice() : -1);
  client_.StartBroadcast();
  if (!client_.Broadcasting())
    return; // no device chosen: the client said so
  // Views the user's own cam, so those frames arrive like any other sender's and IsOwnName marks
  // them as own.
  client_.ViewCam(Own());
}

void TRoomCams::AutoViewNext() {
  // A lost connection empties the queue; for "A","B" the first tick views A and the second views B
  // and stops the timer.
  if (pendingViews_.isEmpty() || !client_.IsConnected()) {
    tiAutoVideoView->SetEnabled(false);
    pendingViews_.clear();
    return;
  }
  client_.ViewCam(pendingViews_.takeFirst());
  if (pendingViews_.isEmpty())
    tiAutoVideoView->SetEnabled(false);
}

void TRoomCams::ViewCam(const QString &name) {
  client_.ViewCam(name);
}

void TRoomCams::AskStopViewing(const QString &name) {
  // The question is plain text, so the name is not escaped.
  if (Ask(QStringLiteral("Are you sure you want to stop viewing ") + name +
          QStringLiteral(" Web Cam?")))
    client_.StopViewing(name);
}

void TRoomCams::ToggleBlockViewer(const QString &name, bool fromMemberMenu) {
  // Blocked or not is decided from the client's list before asking.
  if (client_.IsBlocked(name)) {
    if (!Ask(QStringLiteral("Are you sure you want to unblock ") + name +
             QStringLiteral("? They will then be able to view your Web Cam..")))
      return;
    client_.UnblockViewer(name);
    if (fromMemberMenu)
      Line(Esc(QStringLiteral("Video Chat: You have unblocked ") + name + u'.'));
  } else {
    if (!Ask(QStringLiteral("Are you sure you want to block ") + name +
             QStringLiteral(" from viewing your Web Cam?")))
      return;
    client_.BlockViewer(name);
    if (fromMemberMenu)
      Line(Esc(QStringLiteral("Video Chat: You have blocked ") + name + u'.'));
  }
  // Reached only after the user said yes.
  emit membersChanged();
}

void TRoomCams::LagTime() {
  if (!client_.IsConnected())
    return;
  // A newer test overwrites the start, so a reply is timed from the latest request.
  lagStart_ = clock_.TickCount();
  client_.LagTest();
}

QString TRoomCams::StatisticsText() const {
  const QString bars = QStringLiteral(" \u00A6\u00A6 ");
  // Uptime shows only while connected; the byte counts come from the client as KB or MB text.
  const QString connection = client_.IsConnected() ? QStringLiteral("Active (MVCP)") + bars +
                                                         QStringLiteral("Uptime: ") +
                                                         DurationText(client_.ConnectedSeconds())
                                                   : QStringLiteral("Inactive");
  return QStringLiteral("Video Chat Statistics: Connection ") + connection + bars +
         QStringLiteral("Data Rcvd: ") + client_.ReceivedText() + bars +
         QStringLiteral("Data Sent: ") + client_.SentText();
}

void TRoomCams::PostStatistics() {
  if (PostText)
    PostText(StatisticsText());
}
