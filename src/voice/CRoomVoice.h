#pragma once
// TRoomVoice: the room's voice, without the window. It switches the room's
// voice client on and off, keys up and off from the Talk and Lock buttons and
// the F2 key, turns every event of the client into system lines, labels,
// counters and level readings, keeps the voice list and the voice block
// list, the remembered speaker volumes, the talking times and the options of
// the voice menu. The room window's talk bar shows its state (changed) and
// forwards what the user does; the glue in the room window answers its
// questions about the room (the hooks below).

#include "platform/CAudio.h"
#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "settings/CChatIniFile.h"
#include "voice/CMarroVoiceClient.h"
#include "voice/CVoiceMembers.h"
#include "voice/CVoiceSpeaker.h"
#include "voice/UVoiceFiles.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TRoomVoice : public QObject {
  Q_OBJECT
public:
  static constexpr int kKeyOffDelayMs = 180;
  static constexpr int kMicLockerMs = 300;
  static constexpr int kLoudLevel = 250;
  static constexpr int kLoudMicVolume = 180;
  static constexpr int kDefaultSoundVolume = 250;
  static constexpr int kDefaultMicVolume = 200;

  TRoomVoice(TClock &clock, TAudioDevices &devices,
             TMarroVoiceClient::TSocketFactory createSocket = CreateTcpSocket,
             QObject *parent = nullptr);
  ~TRoomVoice() override;

  // ---- what the room answers
  std::function<bool()> IsChatConnected;
  std::function<QString()> UserName;
  std::function<QString()> RoomName;
  std::function<bool(const QString &name)> IsVoiceBanned;
  std::function<bool(const QString &name)> IsContact;
  // The member's level colour; none: the skin's colour.
  std::function<std::optional<QColor>(const QString &name)> MemberColour;
  // The member's voice-bar colour text from his posts (empty: none).
  std::function<QString(const QString &name)> MemberBarText;
  // The member talked: his last activity is now, he is no longer idle.
  std::function<void(const QString &name)> MemberTalked;
  std::function<QStringList()> MemberNames;
  std::function<bool()> IsForeground;
  // The voice server's port in the main room "Kivora" (the setting
  // MainRoomVoicePort); unset: 6102.
  std::function<quint16()> MainRoomVoicePort;
  // Preferences: "AutoVoice", "LoudMicDetect", "VCBar" and the default bar colours.
  std::function<bool()> AutoVoice;
  std::function<bool()> LoudMicDetect;
  std::function<bool()> ShowUserColours;
  std::function<std::array<QColor, 3>()> DefaultBarColours;
  // Registers (true) or unregisters the system-wide F2 key; false when it
  // could not be registered.
  std::function<bool(bool on)> RegisterHotKey;
  // Devices by position (the "VoiceConfig" IDs; -1: the default).
  std::function<std::pair<int, int>()> DevicePositions;
  // The devices were chosen again: live voice moves to them at once.
  void DevicesChanged();

  // ---- settings: the "Voice" section of "Chat.ini" and "VoiceVolumes.ini"
  // in the folder. Loading registers F2 silently.
  // The options are the voice's record in "Chat.ini": registered with the
  // file's one writer when given (the program's, which outlives the voice),
  // else with one of its own over the folder's file. Saving writes "VoiceVolumes.ini" and
  // "Chat.ini".
  void LoadSettings(const QString &folder, TChatIniFile *chatIni = nullptr);
  [[nodiscard]] bool SaveSettings(const QString &folder) const;
  const TVoiceOptions &Options() const { return options_; }
  TUserVolumeCollection &Volumes() { return volumes_; }
  // Whether the user blocked a member's voice: the room's voice block list
  // ("VoiceBlockList.txt"), which the room keeps and saves.
  std::function<bool(const QString &name)> IsVoiceBlocked;
  // Tells the voice server that a member's voice is (no longer) wanted.
  void SetVoiceBlocked(const QString &name, bool blocked);

  // ---- the room's calls
  void VoiceOn();
  // Safe to call again from inside itself (a final disconnect does).
  void VoiceOff();
  void SetVoiceServer(const QString &host, const QString &port);
  // A new room: the voice server host of the join; voice goes off.
  void Joined(const QString &host);
  // The administrator moved the voice server: voice restarts 1000 ms later.
  void VoiceServerChanged(const QString &host);
  // The user was voice-banned: his key goes off.
  void UserVoiceBanned();
  // The room's voice threshold command: the chunks per packet of the voice
  // client, until voice comes on again or a latency is chosen.
  void SetThreshold(int chunks);
  // The language changed: the texts of the talk bar are looked up again.
  void LanguageChanged();

  // ---- what the user does
  void VoiceButton(bool down);
  void TalkPressed(bool rightButton);
  void TalkReleased(bool rightButton);
  void LockClicked();
  void HotKeyPressed();
  void SoundMuteToggled(bool down);
  void MicMuteToggled(bool down);
  void SoundVolumeMoved(int value);
  void MicVolumeMoved(int value);
  void SetEffect(int effect);
  void SetLatencyOptimal(bool optimal);
  void SetBandwidth(int bandwidth);
  void SetAutoMute(bool on);
  void SetUserVolumes(bool on);
  void SetMicLockToggle(bool on);
  void SetOwnBar(const std::array<QColor, 3> &colours, bool use);
  void LagTime();
  void Statistics();
  void MyTalkTimeDoubleClicked();
  void UserTalkTimeDoubleClicked();
  void SpeakerLabelClicked();
  // The calibration wizard saved its Mic Boost.
  void Calibrated(int micBoost);

  // ---- state the talk bar shows
  bool VoiceIsOn() const { return voiceOn_; }
  bool PanelsVisible() const { return panelsVisible_; }
  const QString &SpeakerText() const { return speaker_.Text(); }
  bool SpeakerBold() const { return speaker_.Bold(); }
  std::optional<QColor> SpeakerColour() const { return speaker_.Colour(); }
  bool SpeakerTalking() const { return speaker_.Talking(); }
  const QString &ListenersText() const { return members_.ListenersText(); }
  bool ListenersUnderlined() const { return members_.ListenersUnderlined(); }
  QString VoiceCounterText() const;
  // "Lock" or "Unlock": what the Lock button does next.
  const QString &LockText() const { return lockText_; }
  // The Lock button's caption in the chosen language.
  QString LockCaption() const;
  // Whether the talk bar shows the member as talking now (the member list's
  // talking picture and highlight).
  bool ShowsTalking(const QString &name) const;
  QString MyTalkTimeText() const;
  QString UserTalkTimeText() const;
  bool MyTalkActive() const { return myActive_; }
  bool UserTalkActive() const { return speaker_.Active(); }
  bool MyTalkShown() const { return myShown_; }
  bool UserTalkShown() const { return speaker_.Shown(); }
  int SoundSlider() const { return soundSlider_; }
  int MicSlider() const { return micSlider_; }
  bool SpeakersMuted() const { return speakersMuted_; }
  bool MicMuted() const { return micMuted_; }
  const std::array<QColor, 3> &SpeakerBarColours() const { return speaker_.BarColours(); }
  std::array<QColor, 3> OwnBarColours() const;
  const QStringList &VoiceList() const { return members_.Names(); }
  bool KeyOffPending() const { return tiWBVoiceKeyoff->Enabled(); }
  bool HotKeyRegistered() const { return hotKeyRegistered_; }
  TMarroVoiceClient *Client() const { return client_.get(); }
  // The own voice-bar colours to send with posts (empty: none).
  QStringList BarColoursToSend() const;
  // Mutes or unmutes the speakers as the mute button does.
  void SetSpeakersMuted(bool muted);

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiWBVoiceKeyoff;
  std::unique_ptr<TTimer> tiMicLocker;
  std::unique_ptr<TTimer> tiMyTalkTime;
  TTimer *tiUserTalkTime = nullptr; // the speaker panel's

signals:
  // Anything the talk bar shows changed.
  void changed();
  void micLevel(int level);
  void speakerLevel(int level);
  // A system line (the program's own HTML), led by the speaker picture.
  void systemLine(const QString &html);
  void postText(const QString &text);
  void memberListChanged();
  void memberMenuWanted(const QString &name);
  void reloginWanted();
  void alertWanted(const QString &name);
  void ownBarChanged();

private:
  void CreateClient();
  void TalkReset();
  bool TryKeyUp();
  void KeyOffTimer();
  void ApplySoundSlider(int value);
  void SetMicSlider(int value);
  void StopMyTalk();
  void Line(const QString &key, const QString &text);
  QString Text(const QString &key, const QString &text) const;
  bool Banned() const;
  void Refuse();

  TClock &clock_;
  TAudioDevices &devices_;
  TMarroVoiceClient::TSocketFactory createSocket_;
  std::unique_ptr<TMarroVoiceClient> client_;
  TVoiceOptions options_;
  std::unique_ptr<TChatIniFile> ownChatIni_;
  TChatIniFile *chatIni_ = nullptr;
  TUserVolumeCollection volumes_;
  TVoiceMembers members_;
  TVoiceSpeaker speaker_;
  QString voiceHost_;
  QString voicePort_;
  bool voiceOn_ = false;
  bool panelsVisible_ = false;
  bool inVoiceOff_ = false;
  bool noListenersShown_ = false;
  bool loudMarked_ = false;
  bool hotKeyRegistered_ = false;
  QString lockText_ = QStringLiteral("Lock");
  std::int64_t mySeconds_ = 0;
  bool myActive_ = false, myShown_ = false;
  int soundSlider_ = kDefaultSoundVolume;
  int micSlider_ = kDefaultMicVolume;
  bool speakersMuted_ = false;
  bool micMuted_ = false;
  std::int64_t lagSentAt_ = -1; // tick of the lag test waiting for its reply
  std::unique_ptr<TTimer> loudLine_;
  std::unique_ptr<TTimer> restart_;
};
