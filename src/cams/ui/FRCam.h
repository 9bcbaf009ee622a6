#pragma once
// The room's cam widget. TcamFrame holds the strip of tiles (paCamContainer),
// one TCamContainer per person whose frames arrive, and the control bar
// (paCamControl) with "Start My Web Cam" and "Pop Out Widget". The widget
// sits at the top of the room window or, popped out, in its own window
// TfrmCams ("Video Chat"). It follows TRoomCams's signals and forwards what
// the user does; it also makes the room's Video button, the Tools items and
// the member menu's cam items.

#include "cams/CRoomCams.h"
#include "platform/CClock.h"
#include "rooms/ui/URoomParts.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

// One tile: the picture stretched over a panel 220 pixels wide, a caption
// bar 20 pixels high with the name (a button that opens the tile's menu) and
// a small icon shown only on the user's own tile. Without a frame for 10
// seconds its timer fires.
class TCamContainer : public QFrame {
  Q_OBJECT
public:
  static constexpr int kWidth = 220;
  static constexpr int kCaptionHeight = 20;
  static constexpr int kQuietMs = 10000;

  TCamContainer(TClock &clock, const QString &name, QWidget *parent);
  ~TCamContainer() override;
  const QString &Name() const { return name_; }
  bool Own() const { return own_; }
  void SetOwn(bool own);
  // A new picture; restarts the timer.
  void ShowFrame(const QImage &picture);
  // The picture shown (null for none).
  const QImage &Picture() const { return picture_; }
  void SetPicture(const QImage &picture);

  QLabel *imgCam = nullptr;
  QPushButton *lblName = nullptr;
  QLabel *imgOwn = nullptr;
  std::unique_ptr<TTimer> tiQuiet;

signals:
  void nameClicked(const QString &name);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void Paint();
  QString name_;
  bool own_ = false;
  QImage picture_;
};

// The tiles, found by name without regard to letter case.
class TCamContainerCollection {
public:
  TCamContainer *Find(const QString &name) const;
  void Add(TCamContainer *tile);
  // Deletes the tile; false when there was none.
  bool Remove(const QString &name);
  void Clear();
  int Count() const { return int(tiles_.size()); }
  TCamContainer *At(int i) const { return tiles_[size_t(i)]; }
  void MoveToFront(TCamContainer *tile);

private:
  std::vector<TCamContainer *> tiles_;
};

// The pop-out window.
class TfrmCams : public QWidget {
  Q_OBJECT
public:
  explicit TfrmCams(QWidget *parent = nullptr);
  QAction *miStayOnTop = nullptr;
  QBoxLayout *Body() const { return body_; }

signals:
  void closedByUser();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QBoxLayout *body_ = nullptr;
  bool closingByProgram_ = false;
  friend class TcamFrame;
};

class TcamFrame : public QWidget, public TRoomCamPart {
  Q_OBJECT
public:
  static constexpr int kPoppedHeightExtra = 267;
  static constexpr int kAttachedHeightExtra = 210;

  // defaultPicture: the file shown in the user's own tile without frames.
  TcamFrame(TClock &clock, TRoomCams &cams, const QString &defaultPicture,
            QWidget *parent = nullptr);
  ~TcamFrame() override;

  // Where the widget sits in the room window: the layout and position.
  void SetHome(QBoxLayout *layout, int index);
  // The pop-out window's width for a number of tiles on a screen this wide.
  static int PopOutWidth(int tiles, int screenWidth);
  bool PoppedOut() const;
  void PopOut();
  // Back into the room (closedWindow: the pop-out window was closed).
  void Attach(bool closedWindow = false);
  // Video off (the room's connection is gone); nothing once the room's video
  // has gone at exit.
  void EndVideo() override {
    if (camsAlive_)
      cams_.EndVideo();
  }
  // The cam items of the member menu for this member.
  void AddMemberItems(QMenu &menu, const QString &name);

  TCamContainerCollection &Tiles() { return tiles_; }
  TfrmCams &Window() { return *frmCams_; }
  // Shows the tile's menu (as a click on its name does); for tests the menu
  // can be inspected before it runs.
  void ShowTileMenu(const QString &name);
  std::function<void(QMenu &menu)> BeforeMenu;

  QScrollArea *paCamContainer = nullptr;
  QWidget *paCamControl = nullptr;
  QPushButton *btnCamBroadcast = nullptr;
  QPushButton *btnCamViewControl = nullptr;
  // Placed by the room: its tool bar's Video button and Tools items.
  QPushButton *btnVideoChat = nullptr;
  QLabel *staVideo = nullptr; // "Video: N" for the status bar
  QAction *miVideoLagTime = nullptr;
  QAction *miVideoStatistics = nullptr;

private:
  TCamContainer *TileFor(const QString &name);
  void RemoveTile(const QString &name);
  void ResetOwnTile(const QString &name);
  void ClearTiles();
  void FitWindow();
  void ShowAttached(bool shown);

  TClock &clock_;
  TRoomCams &cams_;
  QPointer<TRoomCams> camsAlive_;
  QString defaultPicture_;
  QWidget *strip_ = nullptr;
  QHBoxLayout *stripLayout_ = nullptr;
  TCamContainerCollection tiles_;
  std::unique_ptr<TfrmCams> frmCams_;
  QPointer<QBoxLayout> home_;
  int homeIndex_ = 0;
};
