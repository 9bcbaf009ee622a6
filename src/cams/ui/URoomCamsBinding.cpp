#include "cams/ui/URoomCamsBinding.h"

#include "cams/CRoomCams.h"
#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"
#include "shell/CSessionSupervisor.h"

void BindRoomCams(TRoomCams &cams, TRoomSession &room, TSessionSupervisor &session,
                  const TPreferences &preferences) {
  cams.ShowLine = [&room](const QString &html, const QString &icon) {
    room.ShowSystemLine(html, icon);
  };
  cams.PostText = [&room](const QString &text) { room.PostText(text, false); };
  cams.OwnName = [&session] { return session.UserName(); };
  cams.Password = [&session] { return session.Password(); };
  cams.RoomName = [&room] { return room.RoomName(); };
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
  QObject::connect(&room, &TRoomSession::windowHidden, &cams, [&cams] { cams.EndVideo(); });
}
