/*
 * Builds the two right-click menus of a chat display and opens one of them for each right click
 * the page reports. The constructor creates both menus and connects each item to the display's
 * view or to one of the replaceable hooks. It also takes over the display's right-click event, so
 * every right click ends in Popup. Popup stores the address of a link click, and the link items
 * act on that stored address when chosen, so they use the link of the latest link menu.
 */
#include "markup/display/UDisplayMenus.h"

#include "common/ui/UMessageBoxes.h"
#include "markup/ULinks.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>

namespace {

// Names each item so it can be found by name; Popup finds both video items through their shared
// "miViewVideo" prefix.
QAction *AddItem(QMenu *menu, const char *name, const QString &text) {
  QAction *action = menu->addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

} // namespace

bool IsVideoLink(QStringView address) {
  for (const char *lead : {"http://", "https://", "www."})
    if (address.startsWith(QLatin1String(lead), Qt::CaseInsensitive))
      address = address.mid(qsizetype(qstrlen(lead)));
  return address.startsWith(QLatin1String("youtube.com/watch?v="), Qt::CaseInsensitive);
}

TDisplayMenus::TDisplayMenus(TChatDisplay &display, QWidget *owner)
    : QObject(owner), display_(display) {
  pmLink = new QMenu(owner);
  pmLink->setObjectName(QStringLiteral("pmLink"));
  QAction *copyLink = AddItem(pmLink, "miCopyLink", QStringLiteral("Copy Link"));
  QAction *launch = AddItem(pmLink, "miLaunchLink", QStringLiteral("Launch Link"));
  QAction *video = AddItem(pmLink, "miViewVideo", QStringLiteral("View YouTube Video"));
  // The viewer window belongs to the room's extras, which set the hook.
  miViewVideoViewer =
      AddItem(pmLink, "miViewVideoViewer", QStringLiteral("View YouTube Video In Viewer"));
  // The hook is looked up when the item is chosen, so it may be set after construction.
  connect(miViewVideoViewer, &QAction::triggered, this, [this] {
    if (ViewVideoInViewer)
      ViewVideoInViewer(linkAddress_);
  });

  pmView = new QMenu(owner);
  pmView->setObjectName(QStringLiteral("pmView"));
  QAction *copy = AddItem(pmView, "miCopy", QStringLiteral("Copy"));
  QAction *selectAll = AddItem(pmView, "miSelectAll", QStringLiteral("Select All"));
  QAction *find = AddItem(pmView, "miFind", QStringLiteral("Find"));
  // The background window of the display customisation; disabled while
  // nothing opens it.
  miAdjustBackground = AddItem(pmView, "miAdjustBackground", QStringLiteral("Adjust Background"));
  connect(miAdjustBackground, &QAction::triggered, this, [this] {
    if (AdjustBackground)
      AdjustBackground();
  });

  AskFindText = [owner] {
    return AskText(owner, QStringLiteral("Kivora Messenger"), QStringLiteral("Find:"));
  };
  OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };

  connect(copyLink, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(linkAddress_); });
  connect(launch, &QAction::triggered, this, [this] {
    // Only web addresses open outside the program.
    if (const auto url = ExternalLinkUrl(linkAddress_))
      OpenUrl(*url);
  });
  // ShowVideo reports a refused address itself, so its result is not checked here.
  connect(video, &QAction::triggered, this, [this] { display_.ShowVideo(linkAddress_, true); });
  // Without a CopiedText hook the view copies its own selection; with one, an empty selection
  // leaves the clipboard as it was.
  connect(copy, &QAction::triggered, this, [this] {
    THtmlView *view = display_.View();
    if (!view)
      return;
    if (!CopiedText) {
      view->Copy();
      return;
    }
    const QString selected = view->SelectedText();
    if (!selected.isEmpty())
      QGuiApplication::clipboard()->setText(CopiedText(selected));
  });
  connect(selectAll, &QAction::triggered, this, [this] {
    if (THtmlView *view = display_.View())
      view->SelectAll();
  });
  // A cancelled or empty answer searches nothing. The view is checked again because the display
  // holds it only weakly and it may be gone.
  connect(find, &QAction::triggered, this, [this] {
    const std::optional<QString> text = AskFindText();
    if (text && !text->isEmpty() && display_.View())
      display_.View()->Find(*text);
  });

  // The view's own menu becomes one that does nothing, and any earlier receiver of the display's
  // right-click event is overwritten, so right clicks open these menus instead.
  if (THtmlView *view = display_.View())
    view->OnContextMenu = [](const QPoint &) {};
  display_.OnLinkRightClick = [this](const QString &address) { Popup(address, QCursor::pos()); };
}

// An address that is not a web link, the empty one included, opens the view menu and leaves the
// stored link address unchanged. The enabled states are refreshed on every popup because the hooks
// may be set or cleared at any time.
QMenu *TDisplayMenus::Popup(const QString &address, const QPoint &at) {
  if (!IsWebLink(address)) {
    miAdjustBackground->setEnabled(bool(AdjustBackground));
    pmView->popup(at);
    return pmView;
  }
  linkAddress_ = address;
  const bool video = IsVideoLink(address);
  for (QAction *action : pmLink->actions())
    if (action->objectName().startsWith(QLatin1String("miViewVideo")))
      action->setVisible(video);
  miViewVideoViewer->setEnabled(bool(ViewVideoInViewer));
  pmLink->popup(at);
  return pmLink;
}
