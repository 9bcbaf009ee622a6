#include "markup/display/CChatDisplay.h"

#include "common/UFiles.h"

#include "platform/htmlview/CHtmlView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

// The user name of notice lines.
const QString kNoticeUser = QStringLiteral("kivoramsgr");

// A file under the program folder, each path part matched without regard to
// letter case (data files keep the names other systems gave them). Empty when
// there is none.
QString ReadText(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll());
}

// Built-in copies of the page files, used when the program folder lacks them.
QString BuiltIn(const QString &name) {
  return ReadText(QStringLiteral(":/kivora/display/") + name);
}

} // namespace

TChatDisplay::TChatDisplay(THtmlView *view, QString programFolder, QObject *parent)
    : QObject(parent ? parent : view), view_(view), programFolder_(std::move(programFolder)) {
  if (!view_)
    return;
  // The page takes its calls as data through the view's channel.
  view_->EnablePageCalls();
  view_->OnConsoleMessage = [this](const QString &message) { PageMessage(message); };
  // The page reports its links itself; an address reached some other way (a
  // script changing the location, a new window) is handed over like a click.
  view_->OnNavigate = [this](const QUrl &url) {
    if (OnLinkClick)
      OnLinkClick(url.toString());
  };
}

QString TChatDisplay::ResourceFile(const QString &name) const {
  return FindExistingFileNoCase(programFolder_, QStringLiteral("Resources/") + name);
}

QString TChatDisplay::PageTemplate() const {
  const QString file = ResourceFile(QStringLiteral("ChatDisplay.html"));
  QString text = file.isEmpty() ? QString() : ReadText(file);
  if (text.isEmpty())
    text = BuiltIn(QStringLiteral("ChatDisplay.html"));
  return text;
}

void TChatDisplay::LoadDisplayPage(bool backgroundWanted, bool bottomMargin) {
  if (!view_)
    return;
  // The page is loaded with the address of "Resources/Base.html" as its base,
  // so that pictures in the program folder can be shown; the file is created
  // empty when it is missing.
  QString base = ResourceFile(QStringLiteral("Base.html"));
  if (base.isEmpty()) {
    QString resources = FindExistingFileNoCase(programFolder_, QStringLiteral("Resources"));
    if (resources.isEmpty()) {
      resources = QDir(programFolder_).filePath(QStringLiteral("Resources"));
      QDir().mkpath(resources);
    }
    base = QDir(resources).filePath(QStringLiteral("Base.html"));
    QFile create(base);
    create.open(QIODevice::WriteOnly);
  }

  QString page = PageTemplate();
  // The event script: the program folder's copy by its file address, else the
  // built-in copy. Without it lines still show; links and tooltips do not work.
  const QString script = ResourceFile(QStringLiteral("ChatDisplay.js"));
  QString scriptAddress;
  if (!script.isEmpty())
    scriptAddress =
        QUrl::fromLocalFile(QFileInfo(script).absoluteFilePath()).toString(QUrl::FullyEncoded);
  else
    scriptAddress =
        QStringLiteral("data:text/javascript;base64,") +
        QString::fromLatin1(BuiltIn(QStringLiteral("ChatDisplay.js")).toUtf8().toBase64());
  page.replace(QLatin1String("scriptpath"), scriptAddress.toHtmlEscaped());

  QString bodyStyle;
  if (bottomMargin)
    bodyStyle += QStringLiteral("margin-bottom: 10px; ");
  if (backgroundWanted && !backgroundPicture_.isEmpty() && QFileInfo::exists(backgroundPicture_)) {
    // An encoded file address holds no quote, so it cannot leave the style.
    const QString picture = QUrl::fromLocalFile(QFileInfo(backgroundPicture_).absoluteFilePath())
                                .toString(QUrl::FullyEncoded);
    bodyStyle += QStringLiteral("background-image: url(\"%1\"); background-repeat: no-repeat; "
                                "background-attachment: fixed; background-position: top right;")
                     .arg(picture);
  }
  page.replace(QLatin1String("bodystyle"), bodyStyle.toHtmlEscaped());

  view_->LoadHtml(page, QUrl::fromLocalFile(QFileInfo(base).absoluteFilePath()));
  if (!autoScroll_)
    view_->CallFunction(QStringLiteral("SetAutoScroll"), {0});
}

void TChatDisplay::Run(const QString &function, const QJsonArray &args) {
  if (view_)
    view_->CallFunction(function, args);
}

void TChatDisplay::RenderLine(const QString &html, const QString &user) {
  // With auto-scroll on, the page scrolls to its end itself once the lines of
  // a burst have been laid out.
  TCall call{QStringLiteral("Render"), {RenderText(html), user, lineLimit_}};
  if (batch_ || draining_)
    queue_.enqueue(std::move(call));
  else
    Run(call.function, call.args);
}

void TChatDisplay::SetBatch(bool on) {
  batch_ = on;
  if (on || draining_)
    return; // a drain already running takes what is queued meanwhile
  draining_ = true;
  QPointer<TChatDisplay> self(this);
  // Each call leaves the queue before it runs, so it runs exactly once; calls
  // queued while window messages are handled between lines join the end.
  while (!queue_.isEmpty() && !batch_) {
    const TCall call = queue_.dequeue();
    Run(call.function, call.args);
    QCoreApplication::processEvents();
    if (!self)
      return; // the window closed meanwhile
  }
  draining_ = false;
}

void TChatDisplay::RemoveUserLines(const QString &user) {
  Run(QStringLiteral("RemoveElementsByUser"), {user});
}

void TChatDisplay::ScrollToBottom() {
  if (view_)
    view_->ScrollToEnd();
}

void TChatDisplay::ScrollToTop() {
  if (view_)
    view_->ScrollToTop();
}

void TChatDisplay::SetAutoScroll(bool on) {
  autoScroll_ = on;
  Run(QStringLiteral("SetAutoScroll"), {on ? 1 : 0});
}

void TChatDisplay::ShowNotice(const QString &text, bool replaceSmileys, int height) {
  // Lines are written as the renderer writes them (see PageMarkup): a
  // backslash of the text is written as a character reference.
  const QString html = replaceSmileys && SmileyWriter
                           ? SmileyWriter(text)
                           : text.toHtmlEscaped().replace(u'\\', QStringLiteral("&#92;"));
  RenderLine(NoticeHtml(html, height, noticeColour_), kNoticeUser);
}

void TChatDisplay::AllowPicturesFrom(const QString &folderAddress) {
  if (!view_)
    return;
  const QUrl folder(folderAddress);
  const int defaultPort = folder.scheme() == QLatin1String("https") ? 443 : 80;
  view_->AllowRemotePictures([folder, defaultPort](const QUrl &url) {
    // The same server and a path inside the folder; the engine has already
    // resolved any "." and ".." in the address it asks for.
    return url.scheme() == folder.scheme() && url.host() == folder.host() &&
           url.port(defaultPort) == folder.port(defaultPort) && url.userInfo().isEmpty() &&
           folder.path().endsWith(u'/') && url.path().startsWith(folder.path());
  });
}

bool TChatDisplay::ShowVideo(const QString &address, bool withHeader) {
  const std::optional<QString> id = VideoId(address);
  if (!id) {
    const QString message = QStringLiteral("Invalid YouTube URL!");
    if (OnRefusal)
      OnRefusal(message);
    else
      QMessageBox::information(view_, QCoreApplication::applicationName(), message);
    return false;
  }
  // The page may load the player's frame and what the player asks for.
  if (view_) {
    const QUrl site(videoSite);
    view_->AllowFramesFrom([site](const QUrl &url) {
      return url.scheme() == site.scheme() && url.host() == site.host() &&
             url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
                 site.port(site.scheme() == QLatin1String("https") ? 443 : 80);
    });
  }
  if (!withHeader) {
    RenderLine(VideoHtml(*id, false, {}, {}, videoSite), QStringLiteral("y"));
    return true;
  }
  ++videoCount_;
  const QString name = QStringLiteral("you-tube-") + QString::number(videoCount_);
  const QString icon = FindExistingFileNoCase(programFolder_, QStringLiteral("YouTube.gif"));
  const QString iconUrl =
      icon.isEmpty()
          ? QString()
          : QUrl::fromLocalFile(QFileInfo(icon).absoluteFilePath()).toString(QUrl::FullyEncoded);
  RenderLine(VideoHtml(*id, true, name, iconUrl, videoSite), name);
  return true;
}

void TChatDisplay::PageMessage(const QString &message) {
  const TPageEvent event = ParsePageEvent(message);
  switch (event.kind) {
  case TPageEvent::LinkClick:
    if (OnLinkClick)
      OnLinkClick(event.address);
    break;
  case TPageEvent::LinkRightClick:
    if (OnLinkRightClick)
      OnLinkRightClick(event.address);
    break;
  case TPageEvent::AutoScroll: // the page scrolled itself when auto-scroll is on
  case TPageEvent::None:
    break;
  }
}

void TChatDisplay::InitDisplay() {
  Run(QStringLiteral("InitDisplay"));
}
void TChatDisplay::RemoveElements(int count) {
  Run(QStringLiteral("RemoveElements"), {count});
}
void TChatDisplay::RemoveElementByNumber(int number) {
  Run(QStringLiteral("RemoveElementByNumber"), {number});
}
void TChatDisplay::ElementIDHide(const QString &id) {
  Run(QStringLiteral("ElementIDHide"), {id});
}
void TChatDisplay::ElementIDShow(const QString &id) {
  Run(QStringLiteral("ElementIDShow"), {id});
}
void TChatDisplay::ShowStamps() {
  Run(QStringLiteral("ShowStamps"));
}
void TChatDisplay::HideStamps() {
  Run(QStringLiteral("HideStamps"));
}
void TChatDisplay::ModifyContent(const QString &id, const QString &html) {
  Run(QStringLiteral("ModifyContent"), {id, PageMarkup(html)});
}
void TChatDisplay::ModifyBG(const QString &css) {
  Run(QStringLiteral("ModifyBG"), {css});
}
void TChatDisplay::StripAvatar(const QString &file) {
  Run(QStringLiteral("stripAvatar"), {file});
}
void TChatDisplay::ShowAvatar(const QString &file) {
  Run(QStringLiteral("showAvatar"), {file});
}
void TChatDisplay::HideAllAvatars() {
  Run(QStringLiteral("hideAllAvatars"));
}
void TChatDisplay::ShowAllAvatars() {
  Run(QStringLiteral("showAllAvatars"));
}
