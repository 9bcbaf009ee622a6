/*
 * Builds the "Join Chat" window around a TRoomDirectory whose models feed the category list and
 * the two room tables directly. A click on a category is passed to the directory. A click on a
 * room row copies that room's name into the room box. Join takes the box's text and hands it to
 * the Join hook, then closes the window; it is reached through the button, Return in the box, or
 * activating a row. The box's text is read from RoomList.ini when the window is built and written
 * back on every hide. Errors from the directory and from an empty box go to ShowError, or to a
 * message box when that is unset.
 */
#include "rooms/ui/FRoomList.h"

#include "common/CIniFile.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "rooms/CRoomDirectory.h"
#include "rooms/ui/CRoomRowDelegate.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The file, section and key under which the room name box is saved, relative to the program
// folder.
const QString kFile = QStringLiteral("RoomList.ini");
const QString kSection = QStringLiteral("Dialog");
const QString kKey = QStringLiteral("Room");

// The room list pictures, drawn: an open door or a padlock for the room, a
// green or red badge for its rating.
QIcon RoomPicture(TRoomPicture picture) {
  // Each picture is drawn once and cached in this function-local hash for the rest of the run;
  // later calls return the cached icon.
  static QHash<int, QIcon> icons;
  if (const auto it = icons.constFind(int(picture)); it != icons.constEnd())
    return *it;
  QPixmap pixmap = ScreenPixmap(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The switch has no default case, so a value outside these four cases gets the pixmap unpainted,
  // and that result is cached too.
  switch (picture) {
  case TRoomPicture::Open:
    painter.setPen(QPen(QColor(0x6B, 0x42, 0x1E), 1));
    painter.setBrush(QColor(0xC8, 0x8A, 0x4B));
    painter.drawRect(4, 1, 8, 14);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(9, 8, 2, 2);
    break;
  case TRoomPicture::Locked:
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 2));
    painter.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree, so 0 to 180 × 16 draws the upper half circle, the
    // shackle, above the body drawn next from y 7.
    painter.drawArc(4, 1, 8, 10, 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE0, 0xA0, 0x00));
    painter.drawRect(3, 7, 10, 8);
    break;
  case TRoomPicture::General:
  case TRoomPicture::Adult: {
    const bool adult = picture == TRoomPicture::Adult;
    painter.setPen(Qt::NoPen);
    painter.setBrush(adult ? QColor(0xD0, 0x20, 0x20) : QColor(0x20, 0xA0, 0x40));
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The two characters of "18" get a 7-pixel font to fit the 14-pixel badge, while the single
    // "G" gets 10 pixels.
    font.setPixelSize(adult ? 7 : 10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter,
                     adult ? QStringLiteral("18") : QStringLiteral("G"));
    break;
  }
  }
  // The painter must be ended before the pixmap is copied into the icon, or the painter would
  // still be active on it.
  painter.end();
  // insert returns an iterator to the new entry, so the icon just cached is the one returned.
  return *icons.insert(int(picture), QIcon(pixmap));
}

QTreeView *MakeRoomView(QWidget *parent, const char *name, const QString &accessibleName) {
  auto *view = new QTreeView(parent);
  view->setObjectName(QLatin1String(name));
  view->setAccessibleName(accessibleName);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The view is the delegate's parent, so the view owns it and destroys it.
  view->setItemDelegate(new TRoomRowDelegate(view));
  // Fixed widths: sizing a column to its contents would ask every row of a
  // long list, where only the rows on screen are ever asked for.
  view->header()->setStretchLastSection(false);
  view->header()->setMinimumSectionSize(24);
  view->header()->setSectionResizeMode(QHeaderView::Interactive);
  // Every column starts at 80 pixels; the constructor then stretches column 0 and narrows column
  // 2.
  view->header()->setDefaultSectionSize(80);
  return view;
}

} // namespace

TfrmRoomList::TfrmRoomList(TRoomDirectory &directory, const QString &programFolder, QWidget *parent)
    : QWidget(parent, Qt::Window), directory_(directory), programFolder_(programFolder) {
  setObjectName(QStringLiteral("frmRoomList"));
  setWindowTitle(QStringLiteral("Join Chat"));
  CloseWithEscape(this);
  setAccessibleName(QStringLiteral("Join Chat"));
  resize(640, 440);
  auto *layout = new QVBoxLayout(this);
  auto *splitter = new QSplitter(this);
  vstCategories = new QListView(splitter);
  vstCategories->setObjectName(QStringLiteral("vstCategories"));
  vstCategories->setAccessibleName(QStringLiteral("Categories"));
  vstCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The window holds no room data of its own; all three views show the directory's models.
  vstCategories->setModel(&directory_.Categories());
  // A custom menu policy makes a right click emit customContextMenuRequested, which opens the
  // Refresh menu connected below.
  vstCategories->setContextMenuPolicy(Qt::CustomContextMenu);

  auto *lists = new QWidget(splitter);
  auto *listsLayout = new QVBoxLayout(lists);
  listsLayout->setContentsMargins(0, 0, 0, 0);
  auto *legend = new QHBoxLayout;
  // This is a legend for the two rating pictures. Each caption has a leading space as padding,
  // which is trimmed for the icon's accessible name.
  for (const auto &[picture, text] :
       {std::pair{TRoomPicture::General, " General"}, std::pair{TRoomPicture::Adult, " Adult"}}) {
    auto *icon = new QLabel(lists);
    icon->setPixmap(RoomPicture(picture).pixmap(16, 16));
    icon->setAccessibleName(QLatin1String(text).trimmed());
    auto *label = new QLabel(QLatin1String(text), lists);
    label->setTextFormat(Qt::PlainText);
    legend->addWidget(icon);
    legend->addWidget(label);
  }
  legend->addStretch(1);
  listsLayout->addLayout(legend);
  // Both room models draw their pictures through this hook with the cached icons; it is set before
  // the views take the models.
  const auto picture = [](TRoomPicture p) { return QVariant::fromValue(RoomPicture(p)); };
  directory_.Rooms().Picture = picture;
  directory_.UserRooms().Picture = picture;
  vstRooms = MakeRoomView(lists, "vstRooms", QStringLiteral("Rooms"));
  vstRooms->setModel(&directory_.Rooms());
  vstUserRooms = MakeRoomView(lists, "vstUserRooms", QStringLiteral("User Rooms"));
  vstUserRooms->setModel(&directory_.UserRooms());
  for (QTreeView *view : {vstRooms, vstUserRooms}) {
    // Column 0 takes all spare width, and column 2 is cut to 24 pixels, which is the header's
    // least section size.
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->header()->resizeSection(2, 24);
  }
  listsLayout->addWidget(vstRooms, 1);
  listsLayout->addWidget(vstUserRooms, 1);
  // On resize the room lists get the extra width. The first split of 180 and 460 pixels matches
  // the window's 640-pixel width.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({180, 460});
  layout->addWidget(splitter, 1);

  auto *row = new QHBoxLayout;
  auto *label = new QLabel(QStringLiteral("Room:"), this);
  label->setTextFormat(Qt::PlainText);
  edRoom = new QLineEdit(this);
  edRoom->setObjectName(QStringLiteral("edRoom"));
  edRoom->setAccessibleName(QStringLiteral("Room"));
  label->setBuddy(edRoom);
  btnJoin = MakeButton(this, "btnJoin", QStringLiteral("Join"));
  btnJoin->setDefault(true);
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  btnCreate = MakeButton(this, "btnCreate", QStringLiteral("Create Your Own Room"));
  row->addWidget(label);
  row->addWidget(edRoom, 1);
  row->addWidget(btnJoin);
  row->addWidget(btnCancel);
  layout->addLayout(row);
  auto *createRow = new QHBoxLayout;
  createRow->addStretch(1);
  createRow->addWidget(btnCreate);
  layout->addLayout(createRow);

  const TIniFile file(QDir(programFolder_).filePath(kFile));
  // The saved room name, or kDefaultRoom when the file has none.
  edRoom->setText(file.ReadString(kSection, kKey, kDefaultRoom));

  // A single click on a category is enough to pass its row to the directory.
  connect(vstCategories, &QListView::clicked, this,
          [this](const QModelIndex &index) { directory_.CategoryClicked(index.row()); });
  connect(vstCategories, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Categories"));
    menu.addAction(QStringLiteral("Refresh"), [this] { directory_.FetchCategories(); });
    // The signal's point is in viewport coordinates, so it is mapped from the viewport. exec
    // blocks until the menu closes, and the menu on the stack is destroyed afterwards.
    menu.exec(vstCategories->viewport()->mapToGlobal(at));
  });
  for (QTreeView *view : {vstRooms, vstUserRooms}) {
    // A single click only copies the row's room name into the box.
    connect(view, &QTreeView::clicked, this, &TfrmRoomList::RoomClicked);
    // A double click, or Return on the chosen row, joins the room.
    connect(view, &QTreeView::activated, this, [this](const QModelIndex &index) {
      // RoomClicked runs first, so JoinRoom reads the activated row's name from the box.
      RoomClicked(index);
      JoinRoom();
    });
  }
  connect(btnJoin, &QPushButton::clicked, this, &TfrmRoomList::JoinRoom);
  // The window is no dialog, so Return in the room box presses Join here.
  connect(edRoom, &QLineEdit::returnPressed, this, &TfrmRoomList::JoinRoom);
  connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(btnCreate, &QPushButton::clicked, this, [this] {
    if (CreateWanted)
      CreateWanted();
    close();
  });
  // Errors from the directory use the same path as the window's own.
  connect(&directory_, &TRoomDirectory::errorBox, this, &TfrmRoomList::Error);
}

TfrmRoomList::~TfrmRoomList() {
  // The directory is held by reference and outlives the window; only its cache is cleared when the
  // window is destroyed.
  directory_.ClearCache();
}

void TfrmRoomList::Error(const QString &text) {
  // ShowError, when set, takes over every error of this window.
  if (ShowError)
    ShowError(text);
  else
    ShowErrorBox(this, windowTitle(), text);
}

void TfrmRoomList::RoomClicked(const QModelIndex &index) {
  // Column 0 is read whatever column was clicked, and RoomNameOfRow turns its display text into
  // the box's text; an invalid index leaves the box unchanged.
  if (index.isValid())
    edRoom->setText(RoomNameOfRow(index.siblingAtColumn(0).data(Qt::DisplayRole).toString()));
}

void TfrmRoomList::JoinRoom() {
  // The text is not trimmed, so only an empty box is refused; a box holding spaces is passed on as
  // it is.
  const QString room = edRoom->text();
  if (room.isEmpty()) {
    Error(QStringLiteral("Please select a room. You can browse rooms by double clicking a "
                         "category on the left."));
    return;
  }
  if (Join)
    Join(room);
  // Closing hides the window, and hideEvent then saves the box.
  close();
}

void TfrmRoomList::SaveRoom() const {
  // Writes the single key in the "Dialog" section before the file is updated.
  TIniFile file(QDir(programFolder_).filePath(kFile));
  file.WriteString(kSection, kKey, edRoom->text());
  (void)file.UpdateFile(); // an unsaved box only costs the next default
}

void TfrmRoomList::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The base handler runs first, then the directory learns the window is shown.
  directory_.Shown();
  // The room's name is what a person types here first.
  edRoom->setFocus();
  // With all the text selected, typing replaces the saved room name instead of adding to it.
  edRoom->selectAll();
}

void TfrmRoomList::hideEvent(QHideEvent *event) {
  // Every hide saves the box, whether it comes from Join, Cancel, Escape or closing the window.
  SaveRoom();
  QWidget::hideEvent(event);
}
