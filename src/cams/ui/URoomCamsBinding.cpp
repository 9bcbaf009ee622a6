/*
 * Connects a room's cam objects to the room session, the session supervisor, the chat window and
 * the preferences window. BindRoomCams fills the callbacks of TRoomCams with lambdas that capture
 * these objects by reference, so those objects must outlive every use of the callbacks.
 * AttachCamFrame places the cam widget, its button, its Tools items and its status panel in the
 * chat window. TRoomCamParts builds the client, the cams and the widget, and then runs these
 * bindings.
 */
#include "cams/ui/URoomCamsBinding.h"

#include "cams/CRoomCams.h"
#include "cams/ui/FRCam.h"
#include "cams/ui/FVideoPrefs.h"
#include "platform/CCamera.h"
#include "platform/CSocket.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

void BindRoomCams(TRoomCams &cams, TRoomSession &room, TSessionSupervisor &session,
                  const TPreferences &preferences) {
  cams.ShowLine = [&room](const QString &html, const QString &icon) {
    room.ShowSystemLine(html, icon);
  };
  cams.PostText = [&room](const QString &text) { room.PostText(text, false); };
  cams.OwnName = [&session] { return session.UserName(); };
  cams.Password = [&session] { return session.Password(); };
  cams.RoomName = [&room] { return room.RoomName(); };
  // Returns the member's name as the member list spells it, or an empty string for someone not in
  // the room.
  cams.MemberSpelling = [&room](const QString &name) {
    const TUser *user = room.Members().Member(name);
    return user ? user->name : QString();
  };
  cams.AutoVideo = [&preferences] { return preferences.autoVideo; };
  cams.Exiting = [&session] { return session.IsExiting(); };
  TMarroCamClient &client = cams.Client();
  room.Members().HasCam = [&client](const QString &name) { return client.IsBroadcaster(name); };
  QObject::connect(&cams, &TRoomCams::membersChanged, &room, [&room] { room.Members().Repaint(); });
  QObject::connect(
      &session, &TSessionSupervisor::roomRights, &cams,
      [&cams](const TRoomRights &rights) { cams.SetRights(rights.videoServer, rights.videoPort); });
  // Hiding the room window ends the video.
  QObject::connect(&room, &TRoomSession::windowHidden, &cams, [&cams] { cams.EndVideo(); });
}

void AttachCamFrame(TfrmChat &room, TcamFrame *frame) {
  room.SetCamPart(frame);
  frame->setParent(&room);
  // The widget's home is position 1 of the chat window's layout, which must be a QBoxLayout for
  // this cast.
  frame->SetHome(static_cast<QBoxLayout *>(room.layout()), 1);
  room.AddTool(frame->btnVideoChat);
  QObject::connect(
      &room, &TfrmChat::memberMenuOpening, frame,
      [frame](QMenu *menu, const QString &name) { frame->AddMemberItems(*menu, name); });
  room.AddToolsItems({frame->miVideoLagTime, frame->miVideoStatistics});
  room.AddStatusPanel(frame->staVideo, 1);
  frame->staVideo->show();
}

TRoomCamParts::TRoomCamParts(TSessionSupervisor &session, TRoomSession &roomSession, TfrmChat &room,
                             const TPreferences &preferences, TfrmPrefs &prefs)
    : client(session.Clock(), CreateTcpSocket(), CreateCamera(session.Clock())),
      cams(session.Clock(), client) {
  BindRoomCams(cams, roomSession, session, preferences);
  // AttachCamFrame parents the widget to the chat window, which then owns it.
  AttachCamFrame(room, new TcamFrame(session.Clock(), cams,
                                     ProgramFile(QStringLiteral("Images/VideoChatDefault.png"))));
  AddVideoPage(prefs, cams, ProgramFolder());
  // The Tools item emits the signal that AddVideoPage connected, so the preferences window opens
  // at the video page.
  room.BindToolsItem(QStringLiteral("Video Settings"),
                     [this] { emit cams.videoPreferencesWanted(); });
}
