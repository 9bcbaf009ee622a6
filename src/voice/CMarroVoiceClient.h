#pragma once
// TMarroVoiceClient: a room's push-to-talk voice through the voice server.
//
// It signs in with the user's name, joins the room's voice channel, asks for
// the floor when the user keys up, streams captured audio (raw 16-bit PCM,
// chunks per packet at a time) while the user holds it, plays whoever holds
// the floor, keeps the room's voice users and reports all of it as events. A
// lost connection is retried twice, 4 seconds apart.
//
// Volumes are on the room's slider scale: the speaker's 250 and the
// microphone's 200 leave the samples as they are; volume / 250 (or / 200) is
// the gain. Volumes and speaker mute survive a reconnect.

#include "platform/CAudio.h"
#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/USideFrame.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

inline constexpr int kSpeakerUnityVolume = 250;
inline constexpr int kMicUnityVolume = 200;
// A server may have the user sign in again at most this often; later
// requests only end voice.
inline constexpr std::int64_t kReloginSpacingMs = 600000;

class TMarroVoiceClient {
public:
  using TSocketFactory = std::function<std::unique_ptr<TClientSocket>()>;
  TMarroVoiceClient(TSocketFactory createSocket, TClock &clock, TAudioDevices &devices,
                    std::uint8_t mask = kDefaultSideMask);
  ~TMarroVoiceClient();
  TMarroVoiceClient(const TMarroVoiceClient &) = delete;
  TMarroVoiceClient &operator=(const TMarroVoiceClient &) = delete;

  // Port mode 0 uses 6101, 1 the port text; the room "Kivora" always the
  // main room's port (the setting MainRoomVoicePort, 6102 unless set).
  void SetMainRoomPort(quint16 port) { mainRoomPort_ = port; }
  void Connect(const QString &userName, const QString &host, const QString &portText,
               const QString &roomName, int portMode);
  // Ends the connection for good (no retry, also of a retry that waits).
  void Disconnect();
  bool IsConnected() const;

  void KeyUp();
  // Without immediate and with more than 2 chunks per packet, the floor is
  // released 1800 ms later so what is queued still goes out.
  void KeyOff(bool immediate);
  void SetQuality(int quality);
  int Quality() const { return quality_; }
  void SetSpeakerVolume(int volume);
  int SpeakerVolume() const { return speakerVolume_; }
  void SetSpeakerMute(bool muted);
  bool SpeakerMuted() const { return speakerMuted_; }
  void SetMicVolume(int volume);
  int MicVolume() const { return micVolume_; }
  void BlockUser(const QString &user);
  void UnblockUser(const QString &user);
  void LagTest();
  // Devices by position in the device lists (-1: the default). A device in
  // use changes at once: it is made again and, when it was open, reopened.
  void SetDevices(int capturePosition, int playbackPosition);
  int CapturePosition() const { return capturePosition_; }
  int PlaybackPosition() const { return playbackPosition_; }
  // The voice-bar effect 0 (none) to 4, and the chunks per packet.
  void SetEffect(int effect) { effect_ = effect; }
  int Effect() const { return effect_; }
  void SetChunksPerPacket(int chunks) { chunksPerPacket_ = chunks < 1 ? 1 : chunks; }
  int ChunksPerPacket() const { return chunksPerPacket_; }

  QString SentText() const;
  QString ReceivedText() const;
  std::int64_t BytesSent() const { return bytesSent_; }
  std::int64_t BytesReceived() const { return bytesReceived_; }
  std::int64_t ConnectedSeconds() const { return seconds_; }
  bool Talking() const { return talking_; }
  bool ReleasePending() const { return releasePending_; }
  const QString &Speaker() const { return speaker_; }
  const QStringList &VoiceUsers() const { return users_; }

  std::function<void()> OnVoiceConnect;
  std::function<void()> OnVoiceDisconnect;
  std::function<void()> OnVoiceActive;
  std::function<void(const QString &user)> OnVoiceUserJoin;
  std::function<void(const QString &user)> OnVoiceUserLeave;
  std::function<void(int level, int raw)> OnMicLevel;
  std::function<void(int level, int raw)> OnSpeakerLevel;
  std::function<void(const QString &user)> OnTalkStart;
  std::function<void(const QString &user)> OnTalkStop;
  std::function<void(const QStringList &users)> OnVoiceUserList;
  std::function<void()> OnKeyUpRefused;
  std::function<void(const QString &text, int voiceUsers)> OnListeners;
  std::function<void()> OnNoListeners;
  std::function<void()> OnVoiceReconnecting;
  std::function<void()> OnQualityChange;
  std::function<void()> OnLagReply;
  std::function<void()> OnRelogin;
  std::function<void()> OnLagWarning;
  std::function<void()> OnLagCutOff;
  // A device would not open (capture: the user cannot talk but still hears).
  std::function<void(bool capture)> OnDeviceFailed;

private:
  void MakeDevices();
  void MakeCapture();
  void MakePlayback();
  void OpenConnection();
  void HandleConnected(int error);
  void HandleData();
  void HandleClosed();
  void ReconnectTimer();
  void Dispatch(std::uint8_t type, const QByteArray &payload);
  void Send(std::uint8_t type, QByteArrayView payload = {});
  void StartCapture();
  void StopCapture();
  void ReleaseNow();
  void HandleChunk(const QByteArray &chunk, int rms);
  int NextLevel(int rms);
  void PlayQueued(bool all);
  void StartPlayback();
  void ApplySpeakerGain();

  TSocketFactory createSocket_;
  TClock &clock_;
  TAudioDevices &devices_;
  std::uint8_t mask_;
  std::unique_ptr<TClientSocket> socket_;
  TSideFrameBuffer buffer_;

  QString userName_, host_, portText_, roomName_;
  int portMode_ = 1;
  quint16 mainRoomPort_;
  bool userClosed_ = false;
  bool noReconnect_ = false;
  bool reloginOnClose_ = false;
  std::int64_t lastRelogin_ = -1;
  int attempts_ = 0;

  std::int64_t bytesSent_ = 0;
  std::int64_t bytesReceived_ = 0;
  std::int64_t seconds_ = 0;
  std::unique_ptr<TTimer> keepAlive_;
  std::unique_ptr<TTimer> secondsTimer_;
  std::unique_ptr<TTimer> reconnect_;
  std::unique_ptr<TTimer> delayedRelease_;

  bool talking_ = false;
  bool capturing_ = false;
  bool inChunk_ = false;
  QByteArray lastChunk_;
  QList<QByteArray> captureQueue_;
  int chunksPerPacket_ = 2;
  bool releasePending_ = false;
  int quality_ = 2;
  bool lagWarned_ = false;

  int effect_ = 0;
  int effectValue_ = 0;
  bool effectFalling_ = false;
  int effectSteps_ = 0;
  int chunkCycle_ = 0;
  int levelNumber_ = 0;
  QString levelText_ = QStringLiteral("0");

  QList<QByteArray> playQueue_;
  bool inPlay_ = false;
  bool playbackFailReported_ = false; // the speakers' failure was reported
  QString speaker_;
  QStringList users_;

  int capturePosition_ = -1;
  int playbackPosition_ = -1;
  std::unique_ptr<TAudioCapture> capture_;
  std::unique_ptr<TAudioPlayback> playback_;
  int playbackRate_ = 8000;
  int speakerVolume_ = kSpeakerUnityVolume;
  bool speakerMuted_ = false;
  int micVolume_ = kMicUnityVolume;
};
