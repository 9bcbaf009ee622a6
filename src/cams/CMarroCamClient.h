#pragma once
// TMarroCamClient: a room's connection to the video server. It signs in with
// the user's name and password, joins the room's video channel, keeps the
// room's broadcasters, receives the frames of the cams the user views and
// acknowledges them, and, while the user broadcasts, takes the camera's frames
// at the room's rate, shrinks each, compresses it as JPEG and sends it.
//
// A lost connection is tried again twice, 4000 ms apart, unless the user
// closed it, the server asked for no reconnect, or the sign-in was refused or
// taken over by a newer one. The password is only ever sent to the server.

#include "cams/UCamFrames.h"
#include "platform/CCamera.h"
#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/USideFrame.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

inline constexpr QByteArrayView kVideoServerMarker = "MVV9P2";

namespace CamMsg {
// Client to server.
inline constexpr std::uint8_t Hello = 0x10, BroadcastStart = 0x11, View = 0x13, StopView = 0x14,
                              BroadcastStop = 0x15, FrameOut = 0x16, JoinRoom = 0x17, Leave = 0x18,
                              BlockViewer = 0x19, UnblockViewer = 0x20, LagTest = 0x25,
                              FrameAck = 0x26;
// Server to client.
inline constexpr std::uint8_t Welcome = 0x10, StatusList = 0x12, ViewStopped = 0x14,
                              ViewEnded = 0x15, Frame = 0x16, BroadcasterList = 0x17,
                              Blocked = 0x19, Unblocked = 0x20, BroadcastStarted = 0x21,
                              BroadcastStopped = 0x22, AuthFailed = 0x23, LoggedInElsewhere = 0x24,
                              LagReply = 0x25, MaxViewing = 0x29, NoReconnect = 0x30;
} // namespace CamMsg

class TMarroCamClient {
public:
  static constexpr int kReconnectMs = 4000;
  static constexpr int kSecondsMs = 1000;
  static constexpr int kMaxAttempts = 2;

  TMarroCamClient(TClock &clock, std::unique_ptr<TClientSocket> socket,
                  std::unique_ptr<TCamera> camera, std::uint8_t mask = kDefaultSideMask);
  ~TMarroCamClient();
  TMarroCamClient(const TMarroCamClient &) = delete;
  TMarroCamClient &operator=(const TMarroCamClient &) = delete;

  void Connect(const QString &userName, const QString &password, const QString &port,
               const QString &host);
  void Disconnect();
  bool IsConnected() const;

  // Without a device: OnCamNoDevice and nothing else.
  void StartBroadcast();
  void StopBroadcast();
  bool Broadcasting() const { return broadcasting_; }
  void ViewCam(const QString &userName);
  void StopViewing(const QString &userName);
  void BlockViewer(const QString &userName);
  void UnblockViewer(const QString &userName);
  void JoinVideoRoom(const QString &room);
  void LeaveVideo();
  void LagTest();

  bool IsBroadcaster(const QString &userName) const;
  bool IsBlocked(const QString &userName) const;
  const QStringList &Broadcasters() const { return broadcasters_; }

  // The 1-based position of the capture device, -1 for none.
  void SetDevice(int number) { device_ = number; }
  int Device() const { return device_; }
  void SetFrameRate(int framesPerSecond) { frameRate_ = std::max(1, framesPerSecond); }
  int FrameRate() const { return frameRate_; }

  std::int64_t BytesSent() const { return bytesSent_; }
  std::int64_t BytesReceived() const { return bytesReceived_; }
  std::int64_t ConnectedSeconds() const { return seconds_; }
  QString SentText() const;
  QString ReceivedText() const;
  const QString &UserName() const { return userName_; }
  TCamera &Camera() { return *camera_; }

  std::function<void()> OnCamConnect;
  std::function<void()> OnCamDisconnect;
  std::function<void()> OnCamReconnecting;
  std::function<void(const QString &text)> OnCamWelcome;
  std::function<void(const QStringList &lines)> OnCamStatusList;
  std::function<void(const QString &sender, const QByteArray &jpeg)> OnCamFrame;
  std::function<void(const QStringList &names)> OnCamBroadcasters;
  std::function<void(const QString &name)> OnCamBroadcastStarted;
  std::function<void(const QString &name)> OnCamBroadcastStopped;
  std::function<void(const QString &name)> OnCamBlocked;
  std::function<void(const QString &name)> OnCamUnblocked;
  std::function<void(const QString &name)> OnCamViewEnded;
  std::function<void(const QString &name)> OnCamViewStopped;
  std::function<void()> OnCamAuthFailed;
  std::function<void()> OnCamLoggedInElsewhere;
  std::function<void()> OnCamLagReply;
  std::function<void()> OnCamMaxViewing;
  std::function<void()> OnCamNoDevice;

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiSeconds;
  std::unique_ptr<TTimer> tiReconnect;

private:
  void OpenSocket();
  void HandleConnected(int error);
  void HandleData();
  void HandleClosed();
  void ReconnectTimer();
  void Dispatch(const TSideFrame &frame);
  void ReceiveFrame(const QByteArray &payload);
  void CaptureFrame();
  void Send(std::uint8_t type, QByteArrayView payload = {});
  void SendFields(std::uint8_t type, const QStringList &fields);

  TClock &clock_;
  std::unique_ptr<TClientSocket> socket_;
  std::unique_ptr<TCamera> camera_;
  std::uint8_t mask_;
  TSideFrameBuffer buffer_;
  TFrameCodec codec_;

  QString userName_, password_, port_, host_;
  bool userClosed_ = false;
  bool noReconnect_ = false;
  int attempts_ = 0;
  std::int64_t bytesSent_ = 0;
  std::int64_t bytesReceived_ = 0;
  std::int64_t seconds_ = 0;

  bool broadcasting_ = false;
  int device_ = -1;
  int frameRate_ = 3;
  std::int64_t lastFrameSent_ = 0;
  bool inFrameStep_ = false;

  QStringList broadcasters_;          // lower case
  QStringList blocked_;               // lower case
  QHash<QString, qint64> frameCount_; // lower-cased sender -> frames received
};

// A byte count as the statistics show it: "0.00 KB" up to 1048576 bytes,
// else "0.00 MB".
QString ByteCountText(std::int64_t bytes);
