#pragma once
// The right-click menus of a chat display, shared by the room and the
// conversation windows: over a web address the link menu ("Copy Link",
// "Launch Link", and the two video items shown only for video links),
// elsewhere the view menu ("Copy", "Select All", "Find", "Adjust
// Background"), to which a window may add its own items.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class TChatDisplay;

// A video link: after a leading "http://", then "https://", then "www." are
// dropped (letter case ignored), it begins with "youtube.com/watch?v=".
bool IsVideoLink(QStringView address);

class TDisplayMenus : public QObject {
  Q_OBJECT
public:
  // The page of the display reports every right click with the address under
  // the pointer (empty outside links); the view's own menu is not used.
  TDisplayMenus(TChatDisplay &display, QWidget *owner);

  QMenu *pmLink = nullptr;
  QMenu *pmView = nullptr;
  QAction *miAdjustBackground = nullptr;
  QAction *miViewVideoViewer = nullptr;

  // The menu for a right click over the address (empty: none) at the point.
  // Returns the menu that opened.
  QMenu *Popup(const QString &address, const QPoint &at);
  const QString &LinkAddress() const { return linkAddress_; }

  // What the items ask; tests replace them so nothing blocks or opens.
  std::function<std::optional<QString>()> AskFindText;
  std::function<void(const QUrl &url)> OpenUrl;
  // "Adjust Background": opens the display background window; unset, the item
  // is disabled.
  std::function<void()> AdjustBackground;
  // "View YouTube Video In Viewer": opens the video link in the viewer
  // window; unset, the item is disabled.
  std::function<void(const QString &link)> ViewVideoInViewer;
  // "Copy": what goes on the clipboard for the selected text (unset: the
  // page's own copy).
  std::function<QString(const QString &selected)> CopiedText;

private:
  TChatDisplay &display_;
  QString linkAddress_;
};
