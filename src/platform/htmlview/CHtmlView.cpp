#include "platform/htmlview/CHtmlView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

TRenderingEngine RenderingEngineFromText(const QString &text) {
  return text.compare(QLatin1String("SHDocVW"), Qt::CaseInsensitive) == 0
             ? TRenderingEngine::SHDocVW
             : TRenderingEngine::CEF;
}

QString RenderingEngineText(TRenderingEngine engine) {
  return engine == TRenderingEngine::SHDocVW ? QStringLiteral("SHDocVW") : QStringLiteral("CEF");
}

QString ScriptLiterals(const QJsonArray &values) {
  // The JSON writer escapes quotes, backslashes and control characters; the
  // array brackets are dropped.
  const QByteArray json = QJsonDocument(values).toJson(QJsonDocument::Compact);
  QString literals = QString::fromUtf8(json.constData() + 1, json.size() - 2);
  // Line and paragraph separators end a line in older script parsers.
  literals.replace(QChar(0x2028), QLatin1String("\\u2028"));
  literals.replace(QChar(0x2029), QLatin1String("\\u2029"));
  return literals;
}

namespace {

bool IsBlank(const QUrl &url) {
  return url.toString() == QLatin1String("about:blank");
}

// The engine module's entry point, looked up once: beside an installed
// program, and in the build tree for a program that runs from there.
TCreateHtmlEngine EngineFactory(QString *failure) {
  static TCreateHtmlEngine create = nullptr;
  static QString error;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const QString programDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
    QStringList candidates{QDir(programDir).filePath(QStringLiteral(KIVORA_HTMLENGINE_INSTALLED))};
    if (programDir.startsWith(QStringLiteral(KIVORA_BUILD_DIR "/")))
      candidates << QStringLiteral(KIVORA_HTMLENGINE_BUILT);
    error = QStringLiteral("The web engine module was not found.");
    for (const QString &file : candidates) {
      if (!QFileInfo::exists(file))
        continue;
      QLibrary module(file); // stays loaded for the rest of the run
      create = reinterpret_cast<TCreateHtmlEngine>(module.resolve(kCreateHtmlEngineEntry));
      if (create)
        break;
      error = module.errorString();
    }
  }
  if (!create && failure)
    *failure = error;
  return create;
}

} // namespace

void THtmlPageBridge::ready() {
  view_->ChannelReady();
}
void THtmlPageBridge::done(int mark) {
  view_->ChannelDone(mark);
}

THtmlView::THtmlView(QWidget *parent, TRenderingEngine engine) : QWidget(parent), engine_(engine) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

THtmlView::~THtmlView() {
  web_.reset(); // the page and its view go before the bridge they talk to
  delete bridge_;
}

void THtmlView::EnablePageCalls() {
  if (bridge_)
    return;
  bridge_ = new THtmlPageBridge(this);
  if (web_)
    web_->SetChannelObject(bridge_);
}

QWebEngineView *THtmlView::WebView() const {
  return web_ ? web_->WebView() : nullptr;
}

void THtmlView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  EnsureEngine();
}

void THtmlView::EnsureEngine() {
  if (web_ || engineFailed_)
    return;
  QString failure;
  const TCreateHtmlEngine create = EngineFactory(&failure);
  if (!create) {
    engineFailed_ = true;
    auto *label = new QLabel(failure, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout()->addWidget(label);
    return;
  }
  web_.reset(create(this, this));
  web_->SetZoom(zoom_);
  if (bridge_)
    web_->SetChannelObject(bridge_);
  if (picturesAllowed_)
    web_->SetRemotePictures(acceptPicture_);
  if (frameSite_)
    web_->SetFrameSite(frameSite_);
  layout()->addWidget(web_->Widget());
  if (OnCreated)
    OnCreated();
  if (pendingLoad_.kind == TPendingLoad::None)
    pendingLoad_ = {TPendingLoad::Url, {}, QUrl(QStringLiteral("about:blank"))};
  GivePendingLoad();
}

void THtmlView::AllowRemotePictures(std::function<bool(const QUrl &)> accept) {
  acceptPicture_ = std::move(accept);
  picturesAllowed_ = true;
  if (web_)
    web_->SetRemotePictures(acceptPicture_);
}

void THtmlView::AllowFramesFrom(std::function<bool(const QUrl &)> site) {
  frameSite_ = std::move(site);
  if (web_)
    web_->SetFrameSite(frameSite_);
}

void THtmlView::StartLoad(const TPendingLoad &load) {
  ready_ = false;
  ResetChannel();
  pendingLoad_ = load; // a later load replaces one that has not been given yet
  if (!web_)
    return; // carried out when the engine is created
  if (loading_) {
    // The engine gives one load at a time: it drops a load given while it
    // is loading "about:blank", and a load that cuts another short may never
    // report the first one finished. The new load follows when the current
    // one finishes; a page that has begun loading is stopped, which finishes
    // it at once (a blank page is quick and is let finish).
    if (loadBegun_ && !loadingBlank_)
      web_->Stop();
    return;
  }
  GivePendingLoad();
}

void THtmlView::GivePendingLoad() {
  const TPendingLoad load = pendingLoad_;
  pendingLoad_ = {};
  loading_ = true;
  loadBegun_ = false;
  loadingBlank_ = load.kind == TPendingLoad::Url && IsBlank(load.url);
  programLoad_ = true;
  if (load.kind == TPendingLoad::Html)
    web_->LoadHtml(load.html, load.url);
  else
    web_->Load(load.url);
}

void THtmlView::LoadHtml(const QString &html, const QUrl &baseUrl) {
  StartLoad({TPendingLoad::Html, html, baseUrl});
}

void THtmlView::LoadFile(const QString &fileName) {
  StartLoad({TPendingLoad::Url, {}, QUrl::fromLocalFile(fileName)});
}

void THtmlView::LoadUrl(const QUrl &url) {
  StartLoad({TPendingLoad::Url, {}, url});
}

void THtmlView::LoadBlank() {
  LoadUrl(QUrl(QStringLiteral("about:blank")));
}

void THtmlView::EngineLoadStarted() {
  ready_ = false;
  loadBegun_ = true;
  if (loading_)
    return;
  // A navigation of the page's own (a link or a redirect the owner let go
  // ahead): later program loads wait for it like for one of theirs.
  loading_ = true;
  programLoad_ = false;
  loadingBlank_ = IsBlank(web_->RequestedUrl());
}

void THtmlView::ResetChannel() {
  // Whatever was sent to the page being replaced is gone with it; the new
  // page starts without a channel until it reports one.
  channelUp_ = false;
  lastPath_ = TPath::None;
  waiting_ = false;
  scriptsAnswered_ = scriptsSent_;
  ++loadGeneration_;
}

void THtmlView::ChannelReady() {
  if (channelUp_)
    return;
  channelUp_ = true;
  RunQueued();
}

void THtmlView::ChannelDone(int mark) {
  if (!waiting_ || lastPath_ != TPath::Channel || mark != markSent_)
    return; // an answer from a page that has been replaced
  waiting_ = false;
  lastPath_ = TPath::None;
  RunQueued();
}

void THtmlView::EngineLoadFinished(bool ok) {
  loading_ = false;
  loadBegun_ = false;
  programLoad_ = false;
  if (pendingLoad_.kind != TPendingLoad::None) {
    // The page that finished is already replaced; only the last load asked
    // for makes the view ready.
    GivePendingLoad();
    return;
  }
  ready_ = true;
  if (OnDocumentComplete)
    OnDocumentComplete(ok);
  RunQueued();
}

void THtmlView::RunScript(const QString &script, std::function<void(const QVariant &)> result) {
  queue_.enqueue({script, std::move(result), {}, {}});
  if (ready_)
    RunQueued();
}

void THtmlView::CallFunction(const QString &function, const QJsonArray &args) {
  queue_.enqueue({{}, {}, function, args});
  // The calls of one burst go to the page together, once the program is back
  // in the event loop (or sooner, when a script after them is run).
  ScheduleRun();
}

void THtmlView::ScheduleRun() {
  if (runScheduled_)
    return;
  runScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    runScheduled_ = false;
    RunQueued();
  });
}

void THtmlView::SendScript(const QString &text, std::function<void(const QVariant &)> result) {
  const quint64 number = ++scriptsSent_;
  lastPath_ = TPath::Script;
  QPointer<THtmlView> self(this);
  const int generation = loadGeneration_;
  // Answers come back in the order the scripts were run; an answered script
  // means every script before it has run too.
  web_->RunJavaScript(text, [self, generation, number, result](const QVariant &value) {
    if (!self)
      return;
    if (generation == self->loadGeneration_) {
      self->scriptsAnswered_ = number;
      if (self->waiting_ && self->lastPath_ == TPath::Script && number == self->scriptsSent_) {
        self->waiting_ = false;
        self->lastPath_ = TPath::None;
        if (result)
          result(value);
        self->RunQueued();
        return;
      }
    }
    if (result)
      result(value);
  });
}

void THtmlView::RunQueued() {
  while (ready_ && web_ && !waiting_ && !queue_.isEmpty()) {
    const bool viaChannel = !queue_.head().function.isEmpty() && channelUp_;
    if (viaChannel) {
      if (lastPath_ == TPath::Script && scriptsAnswered_ != scriptsSent_) {
        // Scripts handed over may not have run yet: one more that answers
        // tells when they have.
        waiting_ = true;
        SendScript(QStringLiteral("0"), {});
        return;
      }
      QJsonArray calls;
      while (!queue_.isEmpty() && !queue_.head().function.isEmpty()) {
        TScript call = queue_.dequeue();
        calls.append(QJsonArray{call.function, call.args});
      }
      lastPath_ = TPath::Channel;
      emit bridge_->deliver(calls, 0);
      continue;
    }
    if (lastPath_ == TPath::Channel) {
      // The page answers this mark once every call delivered before it has run.
      waiting_ = true;
      markSent_ = markSent_ == INT_MAX ? 1 : markSent_ + 1;
      emit bridge_->deliver({}, markSent_);
      return;
    }
    TScript script = queue_.dequeue();
    if (!script.function.isEmpty())
      script.text =
          script.function + QLatin1Char('(') + ScriptLiterals(script.args) + QLatin1String(");");
    // Scripts without an answer are handed over untouched, so that a burst of
    // them costs the page nothing more than the scripts themselves.
    if (!script.result) {
      ++scriptsSent_;
      lastPath_ = TPath::Script;
      web_->RunJavaScript(script.text, {});
      continue;
    }
    SendScript(script.text, std::move(script.result));
  }
}

bool THtmlView::EngineAcceptNavigation(const QUrl &url, THtmlNavigation kind, bool mainFrame) {
  if (IsBlank(url))
    return true;
  if (mainFrame) {
    // The program's own loads arrive as typed navigations (there is no address
    // bar); a server redirect of such a load belongs to it.
    if (kind == THtmlNavigation::Typed)
      return true;
    if (AllowPageNavigation)
      return AllowPageNavigation(url);
    if (programLoad_ && kind == THtmlNavigation::Redirect)
      return true;
    HandOver(url);
    return false;
  }
  // Frames inside the page (an embedded player) load what the page asks for;
  // a link clicked inside one is the owner's to handle like any other.
  if (kind == THtmlNavigation::LinkClicked) {
    HandOver(url);
    return false;
  }
  return true;
}

void THtmlView::EngineNewWindow(const QUrl &url) {
  HandOver(url);
}

void THtmlView::EngineConsoleMessage(const QString &text) {
  if (OnConsoleMessage)
    OnConsoleMessage(text);
}

bool THtmlView::EngineContextMenu(const QPoint &globalPos) {
  if (!OnContextMenu)
    return false;
  OnContextMenu(globalPos);
  return true;
}

void THtmlView::HandOver(const QUrl &url) {
  if (OnNavigate)
    OnNavigate(url);
}

void THtmlView::ScrollToEnd() {
  RunScript(QStringLiteral("window.scrollTo(0,document.documentElement.scrollHeight);"));
}

void THtmlView::ScrollToTop() {
  RunScript(QStringLiteral("window.scrollTo(0,0);"));
}

void THtmlView::SetZoom(double factor) {
  zoom_ = qBound(0.25, factor, 5.0);
  // Before the engine exists the zoom is kept and applied when it starts.
  if (web_)
    web_->SetZoom(zoom_);
}

void THtmlView::Find(const QString &text, bool backward, bool caseSensitive,
                     std::function<void(bool found)> result) {
  if (!web_) {
    if (result)
      result(false);
    return;
  }
  QPointer<THtmlView> self(this);
  web_->Find(text, backward, caseSensitive, [self, result](bool found) {
    if (self && result)
      result(found);
  });
}

void THtmlView::Copy() {
  if (web_)
    web_->Copy();
}

void THtmlView::SelectAll() {
  if (web_)
    web_->SelectAll();
}

QString THtmlView::SelectedText() const {
  return web_ ? web_->SelectedText() : QString();
}
