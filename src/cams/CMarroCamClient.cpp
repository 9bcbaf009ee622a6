/*
 * Runs a video-chat connection. Messages travel as side frames tagged with the video server marker
 * and mask, and while broadcasting, camera frames are compressed and sent. The socket hooks drive
 * HandleConnected, HandleData and HandleClosed. Dispatch turns each received frame into OnCam
 * hooks and keeps the lowercase broadcaster list. Connect stores the credentials and opens the
 * socket. After a close nobody asked for, the reconnect timer reopens the socket until
 * kMaxAttempts is passed. Byte counters reset on each connect and feed SentText and ReceivedText.
 */
#include "cams/CMarroCamClient.h"

#include "common/UText.h"
#include "protocol/UFrame.h"

#include <QLocale>

QString ByteCountText(std::int64_t bytes) {
  if (bytes <= 1048576)
    return QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

TMarroCamClient::TMarroCamClient(TClock &clock, std::unique_ptr<TClientSocket> socket,
                                 std::unique_ptr<TCamera> camera, std::uint8_t mask)
    : clock_(clock), socket_(socket ? std::move(socket) : CreateTcpSocket()),
      camera_(std::move(camera)), mask_(mask), buffer_(kVideoServerMarker, mask) {
  tiSeconds = clock_.CreateTimer(kSecondsMs, [this] { ++seconds_; });
  tiReconnect = clock_.CreateTimer(kReconnectMs, [this] { ReconnectTimer(); });
  socket_->OnConnected = [this](int error) { HandleConnected(error); };
  socket_->OnDataAvailable = [this] { HandleData(); };
  socket_->OnClosed = [this] { HandleClosed(); };
  if (camera_)
    camera_->OnFrame = [this] { CaptureFrame(); };
  // The frame interval counts from construction, so the first frame also waits one interval.
  lastFrameSent_ = clock_.TickCount();
}

TMarroCamClient::~TMarroCamClient() {
  socket_->Unhook();
  socket_->Abort();
  if (camera_) {
    // OnFrame is cleared before Close, so no capture can call into this object while it is being
    // destroyed.
    camera_->OnFrame = nullptr;
    camera_->Close();
  }
}

void TMarroCamClient::Connect(const QString &userName, const QString &password, const QString &port,
                              const QString &host) {
  // Cancels a pending reconnect and clears both stop flags, so that a close on the new connection
  // reconnects again.
  tiReconnect->SetEnabled(false);
  noReconnect_ = false;
  userClosed_ = false;
  if (broadcasting_ && camera_)
    camera_->Close();
  broadcasting_ = false;
  userName_ = userName;
  password_ = password;
  port_ = port;
  host_ = host;
  OpenSocket();
}

void TMarroCamClient::OpenSocket() {
  // Connect drops a connection still open without a word; its broadcasters
  // go with it.
  broadcasters_.clear();
  tiSeconds->SetEnabled(false);
  socket_->SetAddress(host_);
  socket_->SetPort(port_);
  socket_->Connect();
}

void TMarroCamClient::Disconnect() {
  userClosed_ = true;
  tiReconnect->SetEnabled(false);
  socket_->Close();
}

bool TMarroCamClient::IsConnected() const {
  return socket_->IsConnected();
}

void TMarroCamClient::HandleConnected(int error) {
  // A failed connect resets nothing; the counters and blocked list stay as they were.
  if (error != 0)
    return; // OnClosed follows
  blocked_.clear();
  tiReconnect->SetEnabled(false);
  seconds_ = 0;
  bytesSent_ = 0;
  bytesReceived_ = 0;
  tiSeconds->SetEnabled(true);
  buffer_.Clear();
  if (OnCamConnect)
    OnCamConnect();
  // Hello goes out only after OnCamConnect has run.
  SendFields(CamMsg::Hello, {userName_, password_});
}

void TMarroCamClient::HandleClosed() {
  broadcasters_.clear();
  tiSeconds->SetEnabled(false);
  // The connection ends for good when the user closed it, the server sent NoReconnect, or the
  // attempts ran out. The flags are reset here so that the next Connect starts fresh.
  if (userClosed_ || attempts_ > kMaxAttempts || noReconnect_) {
    attempts_ = 0;
    userClosed_ = false;
    noReconnect_ = false;
    if (OnCamDisconnect)
      OnCamDisconnect();
    return;
  }
  tiReconnect->SetEnabled(true);
}

void TMarroCamClient::ReconnectTimer() {
  tiReconnect->SetEnabled(false);
  // Each firing counts one attempt, and Welcome resets the count. With kMaxAttempts at N, firings
  // 1 to N reopen the socket, and firing N+1 raises OnCamDisconnect instead.
  ++attempts_;
  if (attempts_ > kMaxAttempts) {
    attempts_ = 0;
    if (OnCamDisconnect)
      OnCamDisconnect();
    return;
  }
  if (OnCamReconnecting)
    OnCamReconnecting();
  OpenSocket();
}

void TMarroCamClient::Send(std::uint8_t type, QByteArrayView payload) {
  if (!socket_->IsConnected())
    return; // dropped and not counted
  bytesSent_ += SendSideFrame(*socket_, kVideoServerMarker, type, payload, mask_);
}

void TMarroCamClient::SendFields(std::uint8_t type, const QStringList &fields) {
  Send(type, JoinFields(fields));
}

void TMarroCamClient::HandleData() {
  const QByteArray chunk = socket_->Read();
  // The raw chunk is counted before framing, so partial frames count too.
  bytesReceived_ += chunk.size();
  buffer_.Receive(
      chunk, [] { return true; }, [this](const TSideFrame &frame) { Dispatch(frame); });
}

void TMarroCamClient::Dispatch(const TSideFrame &frame) {
  // List payloads without a line are ignored, except the status list.
  const auto withName = [&frame](const std::function<void(const QString &)> &event,
                                 const std::function<void(const QString &)> &before = {}) {
    // Only the first line is used. before() updates the broadcaster list even when no hook is set.
    const QStringList lines = SideFrameLines(frame.payload);
    if (lines.isEmpty())
      return;
    if (before)
      before(lines.first());
    if (event)
      event(lines.first());
  };
  const auto raise = [](const std::function<void()> &event) {
    if (event)
      event();
  };
  switch (frame.type) {
  case CamMsg::Welcome: {
    const QStringList lines = SideFrameLines(frame.payload);
    if (lines.isEmpty())
      return;
    // Clearing the frame counts means the next frame from each sender is treated as its first
    // again.
    frameCount_.clear();
    tiReconnect->SetEnabled(false);
    attempts_ = 0;
    if (OnCamWelcome)
      OnCamWelcome(lines.first());
    break;
  }
  case CamMsg::StatusList:
    // Unlike the other lists, the status list reaches its hook even when it is empty.
    if (OnCamStatusList)
      OnCamStatusList(SideFrameLines(frame.payload));
    break;
  case CamMsg::ViewStopped:
    withName(OnCamViewStopped);
    break;
  case CamMsg::ViewEnded:
    withName(OnCamViewEnded);
    break;
  case CamMsg::Frame:
    ReceiveFrame(frame.payload);
    break;
  case CamMsg::BroadcasterList: {
    const QStringList lines = SideFrameLines(frame.payload);
    if (lines.isEmpty())
      return;
    // The list is replaced with lowercase names, skipping empty ones and duplicates: "Ann", "ann",
    // "" gives {"ann"}. The hook still gets the lines as received.
    broadcasters_.clear();
    for (const QString &name : lines)
      if (!name.isEmpty() && !broadcasters_.contains(name.toLower()))
        broadcasters_.append(name.toLower());
    if (OnCamBroadcasters)
      OnCamBroadcasters(lines);
    break;
  }
  case CamMsg::Blocked:
    withName(OnCamBlocked);
    break;
  case CamMsg::Unblocked:
    withName(OnCamUnblocked);
    break;
  case CamMsg::BroadcastStarted:
    withName(OnCamBroadcastStarted, [this](const QString &name) {
      if (!broadcasters_.contains(name.toLower()))
        broadcasters_.append(name.toLower());
    });
    break;
  case CamMsg::BroadcastStopped:
    withName(OnCamBroadcastStopped,
             [this](const QString &name) { broadcasters_.removeAll(name.toLower()); });
    break;
  case CamMsg::AuthFailed:
  case CamMsg::LoggedInElsewhere:
    raise(frame.type == CamMsg::AuthFailed ? OnCamAuthFailed : OnCamLoggedInElsewhere);
    // Marking the close as the user's makes HandleClosed raise OnCamDisconnect without
    // reconnecting.
    userClosed_ = true;
    socket_->Close();
    break;
  case CamMsg::LagReply:
    raise(OnCamLagReply);
    break;
  case CamMsg::MaxViewing:
    raise(OnCamMaxViewing);
    break;
  case CamMsg::NoReconnect:
    // Only sets the flag; the next close reads it and clears it.
    noReconnect_ = true;
    break;
  default:
    break;
  }
}

void TMarroCamClient::ReceiveFrame(const QByteArray &payload) {
  // The payload is the sender name, the separator, then the JPEG. Without a separator the frame is
  // dropped.
  const qsizetype at = payload.indexOf(kFieldSeparator);
  if (at < 0)
    return;
  const QString sender = FromWire(QByteArrayView(payload).first(at));
  const QByteArray jpeg = payload.mid(at + kFieldSeparator.size());
  if (OnCamFrame)
    OnCamFrame(sender, jpeg);
  qint64 &count = frameCount_[sender.toLower()];
  ++count;
  // The first frame from a sender is not acknowledged: frames 1, 2 and 3 from "Bob" send acks
  // after frames 2 and 3. The counts are kept per lowercase sender.
  if (count > 1)
    SendFields(CamMsg::FrameAck, {sender});
}

void TMarroCamClient::StartBroadcast() {
  // Device numbers below 1 raise OnCamNoDevice and send nothing.
  if (device_ < 1) {
    if (OnCamNoDevice)
      OnCamNoDevice();
    return;
  }
  broadcasting_ = true;
  SendFields(CamMsg::BroadcastStart, {userName_, QStringLiteral("0")});
  if (camera_)
    camera_->Open(device_);
}

void TMarroCamClient::StopBroadcast() {
  broadcasting_ = false;
  if (camera_)
    camera_->Close();
  Send(CamMsg::BroadcastStop);
}

void TMarroCamClient::CaptureFrame() {
  // The guard stops a nested OnFrame from capturing during a step already running.
  if (inFrameStep_ || !broadcasting_ || !camera_)
    return;
  inFrameStep_ = true;
  const std::int64_t now = clock_.TickCount();
  // The integer division sets the gap: a frameRate_ of 10 needs 100 ms between frames. A null
  // frame leaves lastFrameSent_ unchanged, so the next camera frame tries again.
  if (now - lastFrameSent_ >= 1000 / frameRate_) {
    const QImage frame = ShrinkFrame(camera_->CurrentFrame());
    if (!frame.isNull()) {
      const QByteArray jpeg = codec_.Compress(frame);
      if (!jpeg.isEmpty())
        Send(CamMsg::FrameOut, jpeg);
      lastFrameSent_ = now;
    }
  }
  inFrameStep_ = false;
}

void TMarroCamClient::ViewCam(const QString &userName) {
  SendFields(CamMsg::View, {userName});
}

void TMarroCamClient::StopViewing(const QString &userName) {
  SendFields(CamMsg::StopView, {userName});
}

void TMarroCamClient::BlockViewer(const QString &userName) {
  SendFields(CamMsg::BlockViewer, {userName});
  // The local list holds each name once, in lowercase, and HandleConnected empties it.
  if (!blocked_.contains(userName.toLower()))
    blocked_.append(userName.toLower());
}

void TMarroCamClient::UnblockViewer(const QString &userName) {
  SendFields(CamMsg::UnblockViewer, {userName});
  blocked_.removeAll(userName.toLower());
}

void TMarroCamClient::JoinVideoRoom(const QString &room) {
  SendFields(CamMsg::JoinRoom, {room, QStringLiteral("nav")});
}

void TMarroCamClient::LeaveVideo() {
  Send(CamMsg::Leave);
}

void TMarroCamClient::LagTest() {
  Send(CamMsg::LagTest);
}

bool TMarroCamClient::IsBroadcaster(const QString &userName) const {
  return broadcasters_.contains(userName.toLower());
}

bool TMarroCamClient::IsBlocked(const QString &userName) const {
  return blocked_.contains(userName.toLower());
}

QString TMarroCamClient::SentText() const {
  return ByteCountText(bytesSent_);
}

QString TMarroCamClient::ReceivedText() const {
  return ByteCountText(bytesReceived_);
}
