#pragma once
// TRoomCams: the room's video, without its widgets. It switches video on and
// off with the room's rights, reacts to every event of the room's cam client
// (room lines, the "Video: N" counter, the broadcast button's state, the
// automatic viewing of the room's broadcasters one per second), decodes the
// frames that arrive, and carries out what the user asks from the cam widget,
// the member menu and the Tools menu. The cam widget (TcamFrame) shows what
// its signals say.
//
// Names from the network reach room lines HTML-escaped; questions and error
// boxes are plain text.

#include "cams/CMarroCamClient.h"
#include "cams/UCamFrames.h"
#include "platform/CClock.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TRoomCams : public QObject {
  Q_OBJECT
public:
  static constexpr int kAutoViewMs = 1000;
  static constexpr int kFrameRate = 2;
  static inline const QString kVideoIcon = QStringLiteral("Video.png");

  TRoomCams(TClock &clock, TMarroCamClient &client, QObject *parent = nullptr);
  ~TRoomCams() override;

  // ---- what the room supplies
  // A system line in the room (html is the program's own markup) led by the
  // named picture of "Images".
  std::function<void(const QString &html, const QString &icon)> ShowLine;
  // Text posted to the room as the user's post.
  std::function<void(const QString &text)> PostText;
  std::function<QString()> OwnName;
  std::function<QString()> Password;
  std::function<QString()> RoomName;
  // A name as the member list spells it; empty when not in the room.
  std::function<QString(const QString &name)> MemberSpelling;
  // The video devices the preferences list, and the 1-based number of the
  // chosen one (-1 for none).
  std::function<QStringList()> VideoDevices;
  std::function<int()> ChosenDevice;
  // "Automatically connect to Video Chat on chat join".
  std::function<bool()> AutoVideo;
  // The program is exiting: most events are ignored.
  std::function<bool()> Exiting;
  // Questions and error boxes (the widget sets them); unset questions: yes.
  std::function<bool(const QString &question)> AskYesNo;
  std::function<void(const QString &text)> ErrorBox;

  // ---- state
  TMarroCamClient &Client() { return client_; }
  bool VideoOn() const { return videoOn_; }
  bool BroadcastTag() const { return broadcastTag_; }
  QString BroadcastCaption() const;
  QString VideoCountText() const;
  const QStringList &PendingViews() const { return pendingViews_; }
  bool IsOwnName(const QString &name) const;
  // The name a tile shows for a sender.
  QString TileName(const QString &sender) const;

  // ---- what the room and the user do
  // New room rights: the video server's host and port.
  void SetRights(const QString &host, const QString &port);
  // The Video button: on (down) or off (up). A click by the user that turns
  // video on does not restart an earlier broadcast.
  void SetVideo(bool on, bool byUser);
  // The room is left or the window goes: video off.
  void EndVideo();
  // The broadcast button; byUser false when the room restarts a broadcast.
  void BroadcastClicked(bool byUser = true);
  void ViewCam(const QString &name);
  // Asks, then stops viewing.
  void AskStopViewing(const QString &name);
  // Asks, then blocks or unblocks the viewer; from the member menu a line
  // tells what was done.
  void ToggleBlockViewer(const QString &name, bool fromMemberMenu);
  // "Video Chat Lag Time" and "Video Chat Statistics".
  void LagTime();
  QString StatisticsText() const;
  void PostStatistics();

  std::unique_ptr<TTimer> tiAutoVideoView;

signals:
  // A frame decoded: show it in the sender's tile (made when missing).
  void frameShown(const QString &name, const QImage &picture, bool own);
  void tileRemoved(const QString &name);
  // The user's own tile made (when missing) or reset to the default picture.
  void ownTileReset(const QString &name);
  void tilesCleared();
  // Show the widget attached to the room, or hide it.
  void widgetShown(bool shown);
  void popOutClosed();
  void videoButtonChanged(bool down);
  void broadcastCaptionChanged(const QString &caption);
  void videoCountChanged(const QString &text);
  void membersChanged();
  // Open the preferences at the video page.
  void videoPreferencesWanted();

private:
  void Bind();
  void Line(const QString &html);
  bool Ask(const QString &question) const;
  void SetBroadcastTag(bool down);
  void UpdateCount();
  void NoDevice();
  void AutoViewNext();
  QString Own() const;

  TClock &clock_;
  TMarroCamClient &client_;
  TFrameCodec codec_;
  QString host_, port_;
  bool videoOn_ = false;
  bool broadcastTag_ = false;
  bool restartBroadcast_ = false;
  QStringList pendingViews_;
  std::int64_t lagStart_ = -1;
};
