/*
 * Wires a TRoomVoice to the messenger session and the room through the voice's std::function hooks
 * and Qt connections, then places its TVoiceBar in the room window. TRoomVoiceParts makes the F2
 * hot key, the voice and the bar, runs BindRoomVoice and fills the bar's hooks from the
 * preferences; PlaceRoomVoice later hands the voice and bar to AttachRoomVoice once the window
 * exists. The hooks capture session, room, voice and preferences by reference and read them at
 * each call, so later preference changes show without rebinding, but each captured object must
 * outlive every hook that can still run. TVoicePart is the window's handle on the voice: it
 * forwards to the voice and the bar.
 */
#include "voice/ui/UVoiceBinding.h"

#include "alerts/CAlerts.h"
#include "platform/CAudio.h"
#include "platform/CHotKey.h"
#include "rooms/CRoomModeration.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/URoomParts.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"
#include "voice/CRoomVoice.h"
#include "voice/ui/FVoiceBar.h"

#include <QAction>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

namespace {

// The room window's voice part: the room's voice and its talk bar.
class TVoicePart : public QObject, public TRoomVoicePart {
public:
  // The bar is the QObject parent, so the part is deleted together with the bar.
  TVoicePart(TRoomVoice &voice, TVoiceBar &bar) : QObject(&bar), voice_(voice), bar_(bar) {}
  void VoiceOff() override { voice_.VoiceOff(); }
  bool PanelsVisible() const override { return voice_.PanelsVisible(); }
  bool SpeakersMuted() const override { return voice_.SpeakersMuted(); }
  void SetSpeakersMuted(bool muted) override { voice_.SetSpeakersMuted(muted); }
  void OpenWizard() override { bar_.OpenWizard(); }
  // The panels get their new widths first; the voice then redoes its own language-dependent text.
  void LanguageChanged(int userTalkTimeWidth, int ownTalkTimeWidth) override {
    bar_.SetTalkTimeWidths(userTalkTimeWidth, ownTalkTimeWidth);
    voice_.LanguageChanged();
  }

private:
  TRoomVoice &voice_;
  TVoiceBar &bar_;
};

} // namespace

void BindRoomVoice(TRoomVoice &voice, TSessionSupervisor &session, TRoomSession &room) {
  // Only the SignedIn state counts as connected; any state on the way in or out counts as not
  // connected.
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
  // A name not in the member list gives nullopt rather than a default colour.
  voice.MemberColour = [&room](const QString &name) -> std::optional<QColor> {
    const TUser *user = room.Members().Member(name);
    return user ? LevelColour(user->level) : std::nullopt;
  };
  voice.MemberBarText = [&room](const QString &name) {
    const TUser *user = room.Members().Member(name);
    // Only the first of the member's bar colour strings is passed on; an unknown member or an
    // empty list gives an empty string.
    return user && !user->voiceBarColours.isEmpty() ? user->voiceBarColours.first() : QString();
  };
  // Talking counts as activity: lastActivity becomes the clock's now in ms since the epoch and
  // idle is cleared; names not in the member list are ignored.
  voice.MemberTalked = [&room, &session](const QString &name) {
    if (TUser *user = room.Members().Member(name)) {
      user->lastActivity = session.Clock().Now().toMSecsSinceEpoch();
      user->idle = false;
    }
  };
  voice.MemberNames = [&room] { return room.Members().Names(); };
  // A room with no IsForeground hook set counts as always in the foreground.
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
  // The name is lowercased before the lookup, so "Bob" matches a voice-list entry "bob".
  members.IsOnVoice = [&voice](const QString &name) {
    return voice.VoiceList().contains(name.toLower());
  };
  members.IsTalking = [&voice](const QString &name) { return voice.ShowsTalking(name); };
  // The highlight colour is given only while vcHighlightOn is set; otherwise nullopt.
  members.TalkingHighlight = [&session]() -> std::optional<QColor> {
    const TPreferences &p = session.Prefs();
    return p.vcHighlightOn ? std::optional<QColor>(p.vcHighlight) : std::nullopt;
  };
  voice.IsVoiceBlocked = [&room](const QString &name) { return room.VoiceBlocks().Contains(name); };
  // The room reports whether to play a member's voice; the voice is told the opposite, whether to
  // block it.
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
  // Logout runs before Login(true), so the new sign-in starts from a closed session.
  QObject::connect(&voice, &TRoomVoice::reloginWanted, &session, [&session] {
    session.Logout();
    session.Login(true);
  });

  using S = TSessionSupervisor;
  // The room's own handlers run first (they were bound when it was made).
  QObject::connect(&session, &S::roomJoined, &voice,
                   [&voice](const QString &, const QString &host) { voice.Joined(host); });
  // Only the voice server and port are taken from the room rights.
  QObject::connect(&session, &S::roomRights, &voice, [&voice](const TRoomRights &rights) {
    voice.SetVoiceServer(rights.voiceServer, rights.voicePort);
  });
  QObject::connect(&session, &S::voiceServerChanged, &voice, &TRoomVoice::VoiceServerChanged);
  // The moderation's hook: the user was voice-banned.
  QObject::connect(&room.Moderation(), &TRoomModeration::ownVoiceBanned, &voice,
                   &TRoomVoice::UserVoiceBanned);
  // Any state other than SignedIn turns voice off, but only while its panels are showing.
  QObject::connect(&session, &S::stateChanged, &voice, [&voice](TSignInState state) {
    if (state != TSignInState::SignedIn && voice.PanelsVisible())
      voice.VoiceOff();
  });
  // Hiding the room window turns voice off whatever its state.
  QObject::connect(&room, &TRoomSession::windowHidden, &voice, [&voice] { voice.VoiceOff(); });
}

void AttachRoomVoice(TfrmChat &room, TRoomVoice &voice, TVoiceBar *bar) {
  // The part is parented to the bar, so it lives exactly as long as the bar, which the next line
  // hands to the room.
  room.SetVoicePart(new TVoicePart(voice, *bar));
  bar->setParent(&room);
  room.AddTool(bar->btnVoice);
  room.AddBelowInput(bar);
  // The voice panels before the counters and "Leave Chat".
  for (QWidget *panel : {bar->staMyTalkTime, bar->staUserTalkTime, bar->staVoice})
    room.AddStatusPanel(panel, 2);
  // Read at the moment of the wizard's save, so a window closed while the wizard runs stops the
  // save.
  bar->RoomOpen = [&room] { return room.isVisible(); };
  // "Voice Lag Time" and "Voice Statistics" in the room's Tools menu, in place
  // of the disabled item that stood for them.
  auto *voiceLag = new QAction(QStringLiteral("Voice Lag Time"), &room);
  auto *voiceStatistics = new QAction(QStringLiteral("Voice Statistics"), &room);
  voiceLag->setObjectName(QStringLiteral("miVoiceLagTime"));
  voiceStatistics->setObjectName(QStringLiteral("miVoiceStatistics"));
  QObject::connect(voiceLag, &QAction::triggered, &voice, &TRoomVoice::LagTime);
  QObject::connect(voiceStatistics, &QAction::triggered, &voice, &TRoomVoice::Statistics);
  room.AddToolsItems({voiceLag, voiceStatistics}, QStringLiteral("Voice Lag Time"));
  // The speaker's name opens the member menu, as a selected member would.
  QObject::connect(&voice, &TRoomVoice::memberMenuWanted, &room,
                   [&room](const QString &name) { room.OpenMemberMenu(name); });
  // F2 works while the room window has focus when it is not registered
  // system-wide.
  auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), &room);
  // The in-window shortcut acts only when the system-wide key is not registered and the mic-lock
  // toggle option is on, so a press is not handled by both.
  QObject::connect(f2, &QShortcut::activated, &room, [&voice] {
    if (!voice.HotKeyRegistered() && voice.Options().micLockToggle)
      voice.HotKeyPressed();
  });
}

// f2 is declared before voice, so it is built first and destroyed last, still there when the voice
// gives the key back.
TRoomVoiceParts::TRoomVoiceParts(TSessionSupervisor &session, TRoomSession &room, TAlerts &alerts,
                                 TPreferences &preferences)
    : f2(CreateF2HotKey()), voice(session.Clock(), SystemAudioDevices()) {
  BindRoomVoice(voice, session, room);
  // A desktop press of the registered key goes straight to the voice.
  f2->OnPressed = [this] { voice.HotKeyPressed(); };
  // The voice learns whether the key is held: false unregisters and returns false; true returns
  // what Register reports, so a failed registration yields false.
  voice.RegisterHotKey = [this](bool on) {
    if (!on)
      f2->Unregister();
    return on && f2->Register();
  };
  QObject::connect(&voice, &TRoomVoice::alertWanted, &alerts, [&alerts](const QString &name) {
    // "Mic Lock Shortcut" plays aeKeyUp; every other name plays aeKeyOff.
    alerts.PlayAlert(name == QLatin1String("Mic Lock Shortcut") ? aeKeyUp : aeKeyOff);
  });
  // The bar starts without a parent; AttachRoomVoice gives it the room window as parent.
  bar = new TVoiceBar(voice, session.Clock(), SystemAudioDevices());
  bar->DevicePositions = [&preferences] {
    return std::pair<int, int>{preferences.audioDeviceInID, preferences.audioDeviceOutID};
  };
  // Both positions are stored before the save, so the saved file holds the pair together; the
  // save's result is ignored.
  bar->StoreDevicePositions = [&preferences](int in, int out) {
    preferences.audioDeviceInID = in;
    preferences.audioDeviceOutID = out;
    (void)preferences.SaveVoiceDevices(ProgramFolder());
  };
  bar->SaveSettings = [this] { (void)voice.SaveSettings(ProgramFolder()); };
  // This changes the preference in memory only; nothing here writes it out.
  bar->LoudMicDetectOff = [&preferences] { preferences.loudMicDetect = false; };
  bar->BorderColour = [&preferences] { return preferences.vBorder; };
}

// parts.bar is dereferenced without a check, so the parts must be fully built before this runs.
void PlaceRoomVoice(TRoomVoiceParts &parts, TfrmChat &room) {
  AttachRoomVoice(room, parts.voice, parts.bar);
  room.BindToolsItem(QStringLiteral("Audio Settings"), [bar = parts.bar] { bar->OpenWizard(); });
}
