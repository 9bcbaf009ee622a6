#include "voice/ui/UVoiceBinding.h"

#include "rooms/CRoomModeration.h"
#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"
#include "voice/CRoomVoice.h"

void BindRoomVoice(TRoomVoice &voice, TSessionSupervisor &session, TRoomSession &room) {
  voice.IsChatConnected = [&session] { return session.State() == TSignInState::SignedIn; };
  voice.UserName = [&session] { return session.UserName(); };
  voice.RoomName = [&room] { return room.RoomName(); };
  voice.MainRoomVoicePort = [&session] { return session.Settings().network.mainRoomVoicePort; };
  voice.IsVoiceBanned = [&room](const QString &name) {
    return room.Moderation().IsVoiceBanned(name);
  };
  voice.IsContact = [&session](const QString &name) {
    return session.Contacts().Buddies().Contains(name);
  };
  voice.MemberColour = [&room](const QString &name) -> std::optional<QColor> {
    const TUser *user = room.Members().Member(name);
    return user ? LevelColour(user->level) : std::nullopt;
  };
  voice.MemberBarText = [&room](const QString &name) {
    const TUser *user = room.Members().Member(name);
    return user && !user->voiceBarColours.isEmpty() ? user->voiceBarColours.first() : QString();
  };
  voice.MemberTalked = [&room, &session](const QString &name) {
    if (TUser *user = room.Members().Member(name)) {
      user->lastActivity = session.Clock().Now().toMSecsSinceEpoch();
      user->idle = false;
    }
  };
  voice.MemberNames = [&room] { return room.Members().Names(); };
  voice.IsForeground = [&room] { return !room.IsForeground || room.IsForeground(); };
  voice.AutoVoice = [&session] { return session.Prefs().autoVoice; };
  voice.LoudMicDetect = [&session] { return session.Prefs().loudMicDetect; };
  voice.ShowUserColours = [&session] { return session.Prefs().vcBar; };
  voice.DefaultBarColours = [&session] {
    const TPreferences &p = session.Prefs();
    return std::array<QColor, 3>{p.vc1, p.vc2, p.vc3};
  };
  voice.DevicePositions = [&session] {
    return std::pair<int, int>{session.Prefs().audioDeviceInID, session.Prefs().audioDeviceOutID};
  };

  TRoomMembers &members = room.Members();
  members.IsOnVoice = [&voice](const QString &name) {
    return voice.VoiceList().contains(name.toLower());
  };
  members.IsTalking = [&voice](const QString &name) { return voice.ShowsTalking(name); };
  members.TalkingHighlight = [&session]() -> std::optional<QColor> {
    const TPreferences &p = session.Prefs();
    return p.vcHighlightOn ? std::optional<QColor>(p.vcHighlight) : std::nullopt;
  };
  voice.IsVoiceBlocked = [&room](const QString &name) { return room.VoiceBlocks().Contains(name); };
  QObject::connect(
      &room, &TRoomSession::voicePlayChanged, &voice,
      [&voice](const QString &name, bool play) { voice.SetVoiceBlocked(name, !play); });
  QObject::connect(&voice, &TRoomVoice::memberListChanged, &room,
                   [&room] { room.Members().Repaint(); });
  // The room's voice commands: "/vlag" and "/vt".
  QObject::connect(&room, &TRoomSession::voiceLagWanted, &voice, &TRoomVoice::LagTime);
  QObject::connect(&room, &TRoomSession::voiceThresholdChanged, &voice, &TRoomVoice::SetThreshold);
  QObject::connect(&voice, &TRoomVoice::systemLine, &room, [&room](const QString &html) {
    room.ShowSystemLine(html, QStringLiteral("Sound2.png"));
  });
  QObject::connect(&voice, &TRoomVoice::postText, &room,
                   [&room](const QString &text) { room.PostText(text, false); });
  QObject::connect(&voice, &TRoomVoice::ownBarChanged, &room,
                   [&room, &voice] { room.voiceBarColours = voice.BarColoursToSend(); });
  QObject::connect(&voice, &TRoomVoice::reloginWanted, &session, [&session] {
    session.Logout();
    session.Login(true);
  });

  using S = TSessionSupervisor;
  // The room's own handlers run first (they were bound when it was made).
  QObject::connect(&session, &S::roomJoined, &voice,
                   [&voice](const QString &, const QString &host) { voice.Joined(host); });
  QObject::connect(&session, &S::roomRights, &voice, [&voice](const TRoomRights &rights) {
    voice.SetVoiceServer(rights.voiceServer, rights.voicePort);
  });
  QObject::connect(&session, &S::voiceServerChanged, &voice, &TRoomVoice::VoiceServerChanged);
  // The moderation's hook: the user was voice-banned.
  QObject::connect(&room.Moderation(), &TRoomModeration::ownVoiceBanned, &voice,
                   &TRoomVoice::UserVoiceBanned);
  QObject::connect(&session, &S::stateChanged, &voice, [&voice](TSignInState state) {
    if (state != TSignInState::SignedIn && voice.PanelsVisible())
      voice.VoiceOff();
  });
  QObject::connect(&room, &TRoomSession::windowHidden, &voice, [&voice] { voice.VoiceOff(); });
}
