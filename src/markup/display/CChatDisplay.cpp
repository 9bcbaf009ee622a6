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
QString BuiltIn(const QString &name) { return ReadText(QStringLiteral(":/kivora/display/") + name); }

} // namespace

TChatDisplay::TChatDisplay(THtmlView *view, QString programFolder, QObject *parent)
    : QObject(parent ? parent : view), view_(view), programFolder_(std::move(programFolder)) {
  if (!view_)
    return;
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
    scriptAddress = QUrl::fromLocalFile(QFileInfo(script).absoluteFilePath()).toString(QUrl::FullyEncoded);
  else
    scriptAddress = QStringLiteral("data:text/javascript;base64,") +
                    QString::fromLatin1(BuiltIn(QStringLiteral("ChatDisplay.js")).toUtf8().toBase64());
  page.replace(QLatin1String("scriptpath"), scriptAddress.toHtmlEscaped());

  QString bodyStyle;
  if (bottomMargin)
    bodyStyle += QStringLiteral("margin-bottom: 10px; ");
  if (backgroundWanted && !backgroundPicture_.isEmpty() && QFileInfo::exists(backgroundPicture_)) {
    // An encoded file address holds no quote, so it cannot leave the style.
    const QString picture =
        QUrl::fromLocalFile(QFileInfo(backgroundPicture_).absoluteFilePath()).toString(QUrl::FullyEncoded);
    bodyStyle += QStringLiteral("background-image: url(\"%1\"); background-repeat: no-repeat; "
                                "background-attachment: fixed; background-position: top right;")
                     .arg(picture);
  }
  page.replace(QLatin1String("bodystyle"), bodyStyle.toHtmlEscaped());

  view_->LoadHtml(page, QUrl::fromLocalFile(QFileInfo(base).absoluteFilePath()));
  if (!autoScroll_)
    view_->RunScript(ScriptCall(u"SetAutoScroll", {0}));
}

void TChatDisplay::Run(const QString &script) {
  if (view_)
    view_->RunScript(script);
}

void TChatDisplay::RenderLine(const QString &html, const QString &user) {
  // With auto-scroll on, the page scrolls to its end itself once the lines of
  // a burst have been laid out.
  const QString call = RenderCall(html, user, lineLimit_);
  if (batch_ || draining_)
    queue_.enqueue(call);
  else
    Run(call);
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
    Run(queue_.dequeue());
    QCoreApplication::processEvents();
    if (!self)
      return; // the window closed meanwhile
  }
  draining_ = false;
}

void TChatDisplay::RemoveUserLines(const QString &user) { Run(ScriptCall(u"RemoveElementsByUser", {user})); }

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
  Run(ScriptCall(u"SetAutoScroll", {on ? 1 : 0}));
}

void TChatDisplay::ShowNotice(const QString &text, bool replaceSmileys, int height) {
  const QString html = replaceSmileys && SmileyWriter ? SmileyWriter(text) : text.toHtmlEscaped();
  RenderLine(NoticeHtml(html, height, noticeColour_), kNoticeUser);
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
  if (!withHeader) {
    RenderLine(VideoHtml(*id, false, {}, {}), QStringLiteral("y"));
    return true;
  }
  ++videoCount_;
  const QString name = QStringLiteral("you-tube-") + QString::number(videoCount_);
  const QString icon = FindExistingFileNoCase(programFolder_, QStringLiteral("YouTube.gif"));
  const QString iconUrl = icon.isEmpty() ? QString()
                                         : QUrl::fromLocalFile(QFileInfo(icon).absoluteFilePath())
                                               .toString(QUrl::FullyEncoded);
  RenderLine(VideoHtml(*id, true, name, iconUrl), name);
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

void TChatDisplay::InitDisplay() { Run(ScriptCall(u"InitDisplay")); }
void TChatDisplay::RemoveElements(int count) { Run(ScriptCall(u"RemoveElements", {count})); }
void TChatDisplay::RemoveElementByNumber(int number) { Run(ScriptCall(u"RemoveElementByNumber", {number})); }
void TChatDisplay::ElementIDHide(const QString &id) { Run(ScriptCall(u"ElementIDHide", {id})); }
void TChatDisplay::ElementIDShow(const QString &id) { Run(ScriptCall(u"ElementIDShow", {id})); }
void TChatDisplay::ShowStamps() { Run(ScriptCall(u"ShowStamps")); }
void TChatDisplay::HideStamps() { Run(ScriptCall(u"HideStamps")); }
void TChatDisplay::ModifyContent(const QString &id, const QString &html) {
  Run(ScriptCall(u"ModifyContent", {id, html}));
}
void TChatDisplay::ModifyBG(const QString &css) { Run(ScriptCall(u"ModifyBG", {css})); }
void TChatDisplay::StripAvatar(const QString &file) { Run(ScriptCall(u"stripAvatar", {file})); }
void TChatDisplay::ShowAvatar(const QString &file) { Run(ScriptCall(u"showAvatar", {file})); }
void TChatDisplay::HideAllAvatars() { Run(ScriptCall(u"hideAllAvatars")); }
void TChatDisplay::ShowAllAvatars() { Run(ScriptCall(u"showAllAvatars")); }
