/*
 * Builds the tiles, their collection and the pop-out window, and moves the cam widget between the
 * room layout and that window. TRoomCams signals drive the tiles: TileFor finds or creates a tile,
 * and a tile's quiet timer either deletes it or puts the default picture back on the user's own
 * tile. Popping out reparents the widget into TfrmCams, and Attach returns it to the home that
 * SetHome recorded. FitWindow sizes the window to the tile count.
 */
#include "cams/ui/FRCam.h"

#include "common/ui/UMessageBoxes.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The mark on the user's own tile: a small camera.
QPixmap OwnMark() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x30, 0x30, 0x30));
  painter.drawRoundedRect(1, 4, 10, 8, 2, 2);
  painter.drawPolygon(QPolygon({{11, 8}, {15, 5}, {15, 11}}));
  painter.setBrush(QColor(0xE0, 0x30, 0x30));
  painter.drawEllipse(3, 6, 4, 4);
  return pixmap;
}

const QString kTitle = QStringLiteral("Video Chat");

} // namespace

// ---- TCamContainer

TCamContainer::TCamContainer(TClock &clock, const QString &name, QWidget *parent)
    : QFrame(parent), name_(name) {
  setObjectName(QStringLiteral("TCamContainer"));
  setAccessibleName(QStringLiteral("Web Cam of ") + name);
  setFixedWidth(kWidth);
  setFrameShape(QFrame::Box);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  imgCam = new QLabel(this);
  imgCam->setObjectName(QStringLiteral("imgCam"));
  imgCam->setAccessibleName(QStringLiteral("Picture of ") + name);
  imgCam->setScaledContents(true);
  // Ignored lets the layout size the label freely, so a pixmap never grows or shrinks the tile,
  // and scaled contents make the pixmap fill the label.
  imgCam->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  imgCam->setStyleSheet(QStringLiteral("background: black;"));
  layout->addWidget(imgCam, 1);
  auto *caption = new QWidget(this);
  caption->setFixedHeight(kCaptionHeight);
  auto *row = new QHBoxLayout(caption);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(2);
  // A button's "&" marks a shortcut letter; names show it as it is.
  lblName = new QPushButton(QString(name).replace(u'&', QStringLiteral("&&")), caption);
  lblName->setObjectName(QStringLiteral("lblName"));
  lblName->setAccessibleName(name);
  lblName->setFlat(true);
  lblName->setFixedHeight(kCaptionHeight);
  imgOwn = new QLabel(caption);
  imgOwn->setObjectName(QStringLiteral("imgOwn"));
  imgOwn->setAccessibleName(QStringLiteral("Your Web Cam"));
  imgOwn->setPixmap(OwnMark());
  imgOwn->hide();
  row->addWidget(lblName, 1);
  row->addWidget(imgOwn);
  layout->addWidget(caption);
  connect(lblName, &QPushButton::clicked, this, [this] { emit nameClicked(name_); });
  // The timer starts with no handler; TcamFrame::TileFor sets OnTimer once the tile is in the
  // collection.
  tiQuiet = clock.CreateTimer(kQuietMs, {});
}

TCamContainer::~TCamContainer() = default;

void TCamContainer::SetOwn(bool own) {
  own_ = own;
  QFont font = lblName->font();
  font.setUnderline(own);
  lblName->setFont(font);
  imgOwn->setVisible(own);
}

void TCamContainer::ShowFrame(const QImage &picture) {
  SetPicture(picture);
  tiQuiet->Restart();
}

void TCamContainer::SetPicture(const QImage &picture) {
  picture_ = picture;
  Paint();
}

void TCamContainer::Paint() {
  if (picture_.isNull()) {
    imgCam->clear();
    return;
  }
  // Stretched over the panel once here, so painting copies pixels only.
  const QSize size = imgCam->size().isEmpty() ? QSize(kWidth, 165) : imgCam->size();
  // Until the layout gives the label a size, a fallback of kWidth by 165 is used; resizeEvent
  // scales the picture again later.
  imgCam->setPixmap(
      QPixmap::fromImage(picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// The pixmap was scaled for the old size, so a resize scales the stored picture again instead of
// stretching the scaled copy.
void TCamContainer::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  Paint();
}

// ---- TCamContainerCollection

TCamContainer *TCamContainerCollection::Find(const QString &name) const {
  // The search is linear and the first match wins, so names that differ only in letter case share
  // one tile.
  for (TCamContainer *tile : tiles_)
    if (tile->Name().compare(name, Qt::CaseInsensitive) == 0)
      return tile;
  return nullptr;
}

void TCamContainerCollection::Add(TCamContainer *tile) {
  tiles_.push_back(tile);
}

bool TCamContainerCollection::Remove(const QString &name) {
  TCamContainer *tile = Find(name);
  if (!tile)
    return false;
  // The pointer leaves the list at once, so Find and Count no longer see the tile, although the
  // widget lives on until deleteLater runs.
  std::erase(tiles_, tile);
  // The tile may be removed from inside its own timer: it goes once that
  // returns.
  tile->tiQuiet->SetEnabled(false);
  tile->hide();
  tile->deleteLater();
  return true;
}

void TCamContainerCollection::Clear() {
  // Each pass removes the front tile, because Find returns the first match and that is the front
  // tile. The loop therefore ends after one pass per tile.
  while (!tiles_.empty())
    Remove(tiles_.front()->Name());
}

void TCamContainerCollection::MoveToFront(TCamContainer *tile) {
  // Erasing first leaves the tile in the list exactly once, at index 0; ResetOwnTile reorders the
  // strip layout separately.
  std::erase(tiles_, tile);
  tiles_.insert(tiles_.begin(), tile);
}

// ---- TfrmCams

TfrmCams::TfrmCams(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmCams"));
  setWindowTitle(kTitle);
  setAccessibleName(kTitle);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *menuBar = new QMenuBar(this);
  menuBar->setAccessibleName(QStringLiteral("Video Chat menu"));
  QMenu *options = menuBar->addMenu(QStringLiteral("Options"));
  options->setObjectName(QStringLiteral("pmCamsOptions"));
  miStayOnTop = options->addAction(QStringLiteral("Stay On Top"));
  miStayOnTop->setObjectName(QStringLiteral("miStayOnTop"));
  miStayOnTop->setCheckable(true);
  // In Qt, changing the flags of a shown top-level widget hides it, so a window that was visible
  // is shown again.
  connect(miStayOnTop, &QAction::toggled, this, [this](bool on) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
      show();
  });
  layout->setMenuBar(menuBar);
  body_ = layout;
}

// Attach sets closingByProgram_ around its own close, so closedByUser reports only closes made by
// the user.
void TfrmCams::closeEvent(QCloseEvent *event) {
  QWidget::closeEvent(event);
  if (!closingByProgram_)
    emit closedByUser();
}

// ---- TcamFrame

TcamFrame::TcamFrame(TClock &clock, TRoomCams &cams, const QString &defaultPicture, QWidget *parent)
    : QWidget(parent), clock_(clock), cams_(cams), camsAlive_(&cams),
      defaultPicture_(defaultPicture), frmCams_(std::make_unique<TfrmCams>()) {
  // frmCams_ has no parent and is owned through the unique_ptr. The strip ends in a stretch, and
  // TileFor inserts each tile before it.
  setObjectName(QStringLiteral("camFrame"));
  setAccessibleName(QStringLiteral("Video Chat"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  paCamContainer = new QScrollArea(this);
  paCamContainer->setObjectName(QStringLiteral("paCamContainer"));
  paCamContainer->setAccessibleName(QStringLiteral("Web Cams"));
  paCamContainer->setWidgetResizable(true);
  paCamContainer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_ = new QWidget(paCamContainer);
  stripLayout_ = new QHBoxLayout(strip_);
  stripLayout_->setContentsMargins(2, 2, 2, 2);
  stripLayout_->setSpacing(10);
  stripLayout_->addStretch(1);
  paCamContainer->setWidget(strip_);
  layout->addWidget(paCamContainer, 1);

  paCamControl = new QWidget(this);
  paCamControl->setObjectName(QStringLiteral("paCamControl"));
  paCamControl->setAccessibleName(QStringLiteral("Web Cam controls"));
  auto *controls = new QHBoxLayout(paCamControl);
  controls->setContentsMargins(2, 2, 2, 2);
  btnCamBroadcast = new QPushButton(cams_.BroadcastCaption(), paCamControl);
  btnCamBroadcast->setObjectName(QStringLiteral("btnCamBroadcast"));
  btnCamBroadcast->setAccessibleName(QStringLiteral("Start or stop my Web Cam"));
  btnCamViewControl = new QPushButton(QStringLiteral("Pop Out Widget"), paCamControl);
  btnCamViewControl->setObjectName(QStringLiteral("btnCamViewControl"));
  btnCamViewControl->setAccessibleName(QStringLiteral("Pop out or attach the Web Cams"));
  controls->addWidget(btnCamBroadcast);
  controls->addWidget(btnCamViewControl);
  controls->addStretch(1);
  layout->addWidget(paCamControl);

  btnVideoChat = new QPushButton(QStringLiteral("Video"), this);
  btnVideoChat->setObjectName(QStringLiteral("btnVideoChat"));
  btnVideoChat->setAccessibleName(QStringLiteral("Video Chat on or off"));
  btnVideoChat->setCheckable(true);
  btnVideoChat->hide(); // shown where the room places it
  staVideo = new QLabel(cams_.VideoCountText(), this);
  staVideo->setObjectName(QStringLiteral("staVideo"));
  staVideo->setAccessibleName(QStringLiteral("Video cams"));
  staVideo->setTextFormat(Qt::PlainText);
  staVideo->hide();
  miVideoLagTime = new QAction(QStringLiteral("Video Chat Lag Time"), this);
  miVideoLagTime->setObjectName(QStringLiteral("miVideoLagTime"));
  miVideoStatistics = new QAction(QStringLiteral("Video Chat Statistics"), this);
  miVideoStatistics->setObjectName(QStringLiteral("miVideoStatistics"));

  // Defaults are set only when no handler is set yet, so handlers given to TRoomCams beforehand
  // are kept.
  if (!cams_.AskYesNo)
    cams_.AskYesNo = [this](const QString &question) { return ::AskYesNo(this, kTitle, question); };
  if (!cams_.ErrorBox)
    cams_.ErrorBox = [this](const QString &text) { ShowErrorBox(this, kTitle, text); };

  connect(btnVideoChat, &QPushButton::clicked, this,
          [this](bool down) { cams_.SetVideo(down, true); });
  connect(btnCamBroadcast, &QPushButton::clicked, this, [this] { cams_.BroadcastClicked(true); });
  connect(btnCamViewControl, &QPushButton::clicked, this, [this] {
    if (PoppedOut())
      Attach();
    else
      PopOut();
  });
  connect(miVideoLagTime, &QAction::triggered, this, [this] { cams_.LagTime(); });
  connect(miVideoStatistics, &QAction::triggered, this, [this] { cams_.PostStatistics(); });
  // When the user closes the pop-out window, the widget comes back into the room and the button
  // shows the closed-window caption.
  connect(frmCams_.get(), &TfrmCams::closedByUser, this, [this] { Attach(true); });

  // For the user's own frame, ResetOwnTile first marks the tile as own and moves it to the front.
  // ShowFrame then replaces the default picture and restarts the quiet timer.
  connect(&cams_, &TRoomCams::frameShown, this,
          [this](const QString &name, const QImage &picture, bool own) {
            if (own)
              ResetOwnTile(name);
            TileFor(name)->ShowFrame(picture);
          });
  connect(&cams_, &TRoomCams::tileRemoved, this, &TcamFrame::RemoveTile);
  connect(&cams_, &TRoomCams::ownTileReset, this, &TcamFrame::ResetOwnTile);
  connect(&cams_, &TRoomCams::tilesCleared, this, &TcamFrame::ClearTiles);
  connect(&cams_, &TRoomCams::widgetShown, this, &TcamFrame::ShowAttached);
  connect(&cams_, &TRoomCams::popOutClosed, this, [this] {
    if (PoppedOut())
      Attach(true);
  });
  connect(&cams_, &TRoomCams::videoButtonChanged, btnVideoChat, &QPushButton::setChecked);
  connect(&cams_, &TRoomCams::broadcastCaptionChanged, btnCamBroadcast, &QPushButton::setText);
  connect(&cams_, &TRoomCams::videoCountChanged, staVideo, &QLabel::setText);
  hide();
}

TcamFrame::~TcamFrame() {
  // Members are destroyed before the QWidget base, so frmCams_ would otherwise delete its
  // children, this widget among them, in the middle of its destruction.
  if (PoppedOut())
    setParent(nullptr); // the pop-out window must not delete this widget
}

// The attached height is the control bar's size hint plus kAttachedHeightExtra. A null layout
// places nothing, but the widget still gets that height.
void TcamFrame::SetHome(QBoxLayout *layout, int index) {
  home_ = layout;
  homeIndex_ = index;
  if (home_)
    home_->insertWidget(homeIndex_, this);
  setFixedHeight(paCamControl->sizeHint().height() + kAttachedHeightExtra);
}

// Each tile adds 230 and 35 is added once, with a minimum of 280; the width is capped at the
// screen width less 290 and is never below 1. Examples: 3 tiles on a 1920-wide screen give 725; 0
// tiles give 280; a 300-wide screen gives 10.
int TcamFrame::PopOutWidth(int tiles, int screenWidth) {
  const int wanted = std::max(280, 230 * tiles + 35);
  return std::max(1, std::min(wanted, screenWidth - 290));
}

bool TcamFrame::PoppedOut() const {
  return parentWidget() == frmCams_.get();
}

// Only the pop-out window is resized, to the width for the current tile count, and it keeps its
// height. Without any screen, a width of 1024 is assumed.
void TcamFrame::FitWindow() {
  if (!PoppedOut())
    return;
  const QScreen *screen =
      frmCams_->screen() ? frmCams_->screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  frmCams_->resize(PopOutWidth(tiles_.Count(), screenWidth), frmCams_->height());
}

void TcamFrame::PopOut() {
  if (PoppedOut())
    return;
  // The position is read before reparenting, so the window opens where the attached widget was on
  // screen.
  const QPoint at = parentWidget() ? parentWidget()->mapToGlobal(QPoint(0, 0)) : pos();
  if (home_)
    home_->removeWidget(this);
  frmCams_->Body()->addWidget(this);
  // These lines clear the fixed height set while attached, so the widget can fill the window.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  const int height = paCamControl->sizeHint().height() + kPoppedHeightExtra;
  frmCams_->move(at);
  frmCams_->resize(frmCams_->width(), height);
  FitWindow();
  // Reparenting hides a widget in Qt, so the widget is shown again before the window.
  show();
  frmCams_->show();
  btnCamViewControl->setText(QStringLiteral("Attach Widget To Chat"));
}

void TcamFrame::Attach(bool closedWindow) {
  if (PoppedOut()) {
    frmCams_->Body()->removeWidget(this);
    // The widget is detached first and then inserted at the recorded index of the home layout,
    // which reparents it into the room.
    setParent(nullptr);
    if (home_)
      home_->insertWidget(homeIndex_, this);
    if (frmCams_->isVisible()) {
      // The flag stops closeEvent from emitting closedByUser, whose handler would call
      // Attach(true) and set the closed-window caption.
      frmCams_->closingByProgram_ = true;
      frmCams_->close();
      frmCams_->closingByProgram_ = false;
    }
  }
  // This runs whether or not the widget was popped out, so the attached height and the caption are
  // reset on every call.
  setFixedHeight(paCamControl->sizeHint().height() + kAttachedHeightExtra);
  btnCamViewControl->setText(closedWindow ? QStringLiteral("Detach")
                                          : QStringLiteral("Pop Out Widget"));
  if (!isVisible() && home_)
    show();
}

// In both branches the widget first leaves the pop-out window, so showing and hiding happen inside
// the room.
void TcamFrame::ShowAttached(bool shown) {
  if (!shown) {
    if (PoppedOut())
      Attach(true);
    hide();
    return;
  }
  if (PoppedOut())
    Attach(true);
  show();
}

TCamContainer *TcamFrame::TileFor(const QString &name) {
  if (TCamContainer *tile = tiles_.Find(name))
    return tile;
  // The stretch is the strip's last item, so new tiles go before it and stay packed to the left in
  // arrival order.
  auto *tile = new TCamContainer(clock_, name, strip_);
  stripLayout_->insertWidget(stripLayout_->count() - 1, tile); // before the stretch
  tiles_.Add(tile);
  // After kQuietMs with no frame, the user's own tile goes back to the default picture and any
  // other tile is removed. Remove disables this timer before it deletes the tile later.
  tile->tiQuiet->OnTimer = [this, tile] {
    if (tile->Own())
      ResetOwnTile(tile->Name());
    else
      RemoveTile(tile->Name());
  };
  // Clicking the user's own name opens no menu.
  connect(tile, &TCamContainer::nameClicked, this, [this](const QString &clicked) {
    if (!cams_.IsOwnName(clicked))
      ShowTileMenu(clicked);
  });
  tile->show();
  FitWindow();
  return tile;
}

void TcamFrame::RemoveTile(const QString &name) {
  if (tiles_.Remove(name))
    FitWindow();
}

void TcamFrame::ResetOwnTile(const QString &name) {
  if (name.isEmpty())
    return;
  // TileFor creates the tile if it is absent. Its quiet timer is stopped, so the default picture
  // stays until the next own frame restarts the timer.
  TCamContainer *tile = TileFor(name);
  tile->SetOwn(true);
  tile->tiQuiet->SetEnabled(false);
  QImage picture;
  // A missing or unreadable file leaves a null picture, which Paint shows as the bare black panel.
  if (QFile::exists(defaultPicture_))
    picture.load(defaultPicture_);
  tile->SetPicture(picture);
  tiles_.MoveToFront(tile);
  // The strip layout is reordered to match the collection, which puts the tile at the far left.
  stripLayout_->removeWidget(tile);
  stripLayout_->insertWidget(0, tile);
}

void TcamFrame::ClearTiles() {
  tiles_.Clear();
  FitWindow();
}

// The block item's text follows the current block state. When BeforeMenu is set, the menu is
// handed to it and not run; either way the stack menu is destroyed on return.
void TcamFrame::ShowTileMenu(const QString &name) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("pmCam"));
  menu.setAccessibleName(QStringLiteral("Web Cam of ") + name);
  const bool blocked = cams_.Client().IsBlocked(name);
  menu.addAction(blocked ? QStringLiteral("Allow this user to view your Web Cam")
                         : QStringLiteral("Block this user from viewing your Web Cam"),
                 this, [this, name] { cams_.ToggleBlockViewer(name, false); });
  menu.addAction(QStringLiteral("Stop viewing this Web Cam"), this,
                 [this, name] { cams_.AskStopViewing(name); });
  if (BeforeMenu) {
    BeforeMenu(menu);
    return;
  }
  menu.exec(QCursor::pos());
}

void TcamFrame::AddMemberItems(QMenu &menu, const QString &name) {
  // When the client is not connected, the member menu gets no cam items.
  if (!cams_.Client().IsConnected())
    return;
  menu.addSeparator();
  menu.addAction(QStringLiteral("View this users Web Cam"), this,
                 [this, name] { cams_.ViewCam(name); });
  menu.addAction(QStringLiteral("Stop viewing this Web Cam"), this,
                 [this, name] { cams_.AskStopViewing(name); });
  menu.addAction(cams_.Client().IsBlocked(name)
                     ? QStringLiteral("Allow this user to view your Web Cam")
                     : QStringLiteral("Block this user from viewing your Web Cam"),
                 this, [this, name] { cams_.ToggleBlockViewer(name, true); });
}
