/*
 * Builds the Help menu's windows. TfrmHelp lists topics, each row keeping its topic number in
 * Qt::UserRole; a double click turns that number and the configured web server into an address
 * through HelpTopicAddress and passes it to openUrl. TfrmWhatsNew hosts an HTML view whose
 * navigations and console messages come back to PageNavigated and PageConsoleMessage, which either
 * open an address through openUrl or scroll the page; each show loads the page after a short
 * delay. Both windows start with OpenWebAddress as openUrl. ShowAboutBox is a modal box showing
 * the version and release as plain text.
 */
#include "shell/ui/FHelp.h"

#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "platform/htmlview/CHtmlView.h"
#include "shell/CUpdates.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// This is the default openUrl of both windows. It asks WebAddressToOpen about the URL's text, and
// only when that yields a value does it hand the original URL, not that value, to the desktop
// browser.
void OpenWebAddress(const QUrl &url) {
  if (WebAddressToOpen(url.toString()))
    QDesktopServices::openUrl(url);
}

} // namespace

// Help topics ----------------------------------------------------------------------------------

TfrmHelp::TfrmHelp(QWidget *parent) : QDialog(parent), openUrl(&OpenWebAddress) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("Help"));
  CloseWithEscape(this);
  setAccessibleName(QStringLiteral("Help"));
  auto *layout = new QVBoxLayout(this);
  auto *hint =
      new QLabel(QStringLiteral("Double Click on a Help Topic to see related information"), this);
  layout->addWidget(hint);
  auto *group = new QGroupBox(QStringLiteral("Help Topics"), this);
  group->setAccessibleName(QStringLiteral("Help Topics"));
  auto *groupLayout = new QVBoxLayout(group);
  lvHelp = MakeTextList(group, "lvHelp", QStringLiteral("Help Topics"));
  groupLayout->addWidget(lvHelp);
  layout->addWidget(group, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
  connect(lvHelp, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { TopicDoubleClicked(item); });
  resize(380, 420);
}

void TfrmHelp::ShowTopics(const std::vector<std::pair<QString, QString>> &topics) {
  // refilling_ stays true for the whole clear-and-refill, and TopicDoubleClicked ignores any call
  // while it is set.
  refilling_ = true;
  lvHelp->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  for (const auto &[number, title] : topics) {
    // Titles are outside text: list rows show them as plain text.
    auto *item = new QListWidgetItem(icon, title, lvHelp);
    // The topic number is kept in Qt::UserRole, and TopicDoubleClicked reads it back to build the
    // address. The title is only displayed.
    item->setData(Qt::UserRole, number);
  }
  refilling_ = false;
}

void TfrmHelp::TopicDoubleClicked(QListWidgetItem *item) {
  // A null item, or a call made during a refill, does nothing.
  if (refilling_ || !item)
    return;
  // When HelpTopicAddress gives no address, or openUrl is empty, the double click is silently
  // dropped.
  if (const std::optional<QUrl> url =
          HelpTopicAddress(webServer_, item->data(Qt::UserRole).toString()))
    if (openUrl)
      openUrl(*url);
}

// What's New -----------------------------------------------------------------------------------

TfrmWhatsNew::TfrmWhatsNew(QWidget *parent)
    : QWidget(parent, Qt::Window), openUrl(&OpenWebAddress) {
  setObjectName(QStringLiteral("frmWhatsNew"));
  setWindowTitle(QStringLiteral("What's New"));
  CloseWithEscape(this);
  setAccessibleName(QStringLiteral("What's New"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  wbNews = new THtmlView(this);
  wbNews->setObjectName(QStringLiteral("wbNews"));
  wbNews->setAccessibleName(QStringLiteral("News"));
  layout->addWidget(wbNews);
  // Navigations and console messages both end in openUrl, so a replaced openUrl sees every address
  // the page tries to open.
  wbNews->OnNavigate = [this](const QUrl &url) { PageNavigated(url); };
  wbNews->OnConsoleMessage = [this](const QString &message) { PageConsoleMessage(message); };
  resize(640, 480);
}

QUrl TfrmWhatsNew::PageUrl() const {
  return QUrl(QStringLiteral("http://") + webServer_.ToText() + QStringLiteral("/whats-new"));
}

void TfrmWhatsNew::PageNavigated(const QUrl &url) {
  if (const std::optional<QUrl> target = WebAddressToOpen(url.toString()))
    if (openUrl)
      openUrl(*target);
}

void TfrmWhatsNew::PageConsoleMessage(const QString &message) {
  // One console message can carry two independent requests, scrolling to the end and an address to
  // open, and both are acted on.
  const TNewsPageRequest request = ParseNewsConsoleMessage(message);
  if (request.scrollToEnd)
    wbNews->ScrollToEnd();
  if (request.open && openUrl)
    openUrl(*request.open);
}

// Every show queues a fresh load, not only the first one. The single-shot uses this window as its
// context, so it is dropped if the window is destroyed before kLoadDelayMs (100 ms) has passed.
void TfrmWhatsNew::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The page loads shortly after the window is up.
  QTimer::singleShot(kLoadDelayMs, this, [this] { wbNews->LoadUrl(PageUrl()); });
}

// About ----------------------------------------------------------------------------------------

void ShowAboutBox(QWidget *parent) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("About Kivora Messenger"),
                  QStringLiteral("Kivora Messenger\nVersion %1 (release %2)")
                      .arg(QApplication::applicationVersion())
                      .arg(kOwnRelease),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("frmAbout"));
  // Plain text keeps the version and release strings from ever being read as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
