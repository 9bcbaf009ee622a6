#include "platform/htmlview/CHtmlView.h"

#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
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

void THtmlPageBridge::ready() {
  view_->ChannelReady();
}
void THtmlPageBridge::done(int mark) {
  view_->ChannelDone(mark);
}

// The page a view shows: reports console messages and lets the owner decide
// which navigations go ahead.
class THtmlPage : public QWebEnginePage {
public:
  THtmlPage(THtmlView *owner, QObject *parent) : QWebEnginePage(parent), owner_(owner) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    return owner_->AcceptNavigation(url, type, isMainFrame);
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                const QString &) override {
    if (owner_->OnConsoleMessage)
      owner_->OnConsoleMessage(message);
  }
  QWebEnginePage *createWindow(WebWindowType) override;

private:
  THtmlView *owner_;
};

// A page asked for as a new window (target="_blank", window.open): it is never
// shown; its first navigation is handed to the owner and the page goes away.
class TNewWindowCatcher : public QWebEnginePage {
public:
  TNewWindowCatcher(THtmlView *owner, QObject *parent) : QWebEnginePage(parent), owner_(owner) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
    if (owner_)
      owner_->HandOver(url);
    deleteLater();
    return false;
  }

private:
  QPointer<THtmlView> owner_;
};

QWebEnginePage *THtmlPage::createWindow(WebWindowType) {
  return new TNewWindowCatcher(owner_, this);
}

// The requests of a page that may show some pictures from the network:
// addresses of the program's own kinds (files, resources, data) go ahead; a
// request for an address on the network goes ahead only when it is for a
// picture that the owner's test accepts.
class THtmlRequestGate : public QWebEngineUrlRequestInterceptor {
public:
  explicit THtmlRequestGate(QObject *parent) : QWebEngineUrlRequestInterceptor(parent) {}
  std::function<bool(const QUrl &)> accept;
  std::function<bool(const QUrl &)> frameSite;

  void interceptRequest(QWebEngineUrlRequestInfo &info) override {
    const QUrl url = info.requestUrl();
    static const QStringList local = {QStringLiteral("file"), QStringLiteral("qrc"),
                                      QStringLiteral("data"), QStringLiteral("about"),
                                      QStringLiteral("blob")};
    if (local.contains(url.scheme()))
      return;
    const bool picture = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage;
    if (picture && accept && accept(url))
      return;
    // The site's frame, and what that frame asks for (its origin made the
    // request).
    if (frameSite) {
      const bool frame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
      if ((frame && frameSite(url)) || frameSite(info.initiator()))
        return;
    }
    info.block(true);
  }
};

// The view widget: hands the context menu to the owner when it asks for it.
class THtmlWebView : public QWebEngineView {
public:
  THtmlWebView(THtmlView *owner) : QWebEngineView(owner), owner_(owner) {}

protected:
  void contextMenuEvent(QContextMenuEvent *event) override {
    if (owner_->OnContextMenu) {
      owner_->OnContextMenu(event->globalPos());
      event->accept();
      return;
    }
    QWebEngineView::contextMenuEvent(event);
  }

private:
  THtmlView *owner_;
};

THtmlView::THtmlView(QWidget *parent, TRenderingEngine engine) : QWidget(parent), engine_(engine) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

THtmlView::~THtmlView() {
  // The page must go before the view that shows it.
  if (view_)
    view_->setPage(nullptr);
  delete page_;
  page_ = nullptr;
  delete channel_;
  delete bridge_;
}

void THtmlView::EnablePageCalls() {
  if (channel_)
    return;
  bridge_ = new THtmlPageBridge(this);
  channel_ = new QWebChannel(nullptr);
  channel_->registerObject(QStringLiteral("kivoraPage"), bridge_);
  if (page_)
    page_->setWebChannel(channel_);
}

QWebEngineView *THtmlView::WebView() const {
  return view_;
}

void THtmlView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  EnsureEngine();
}

void THtmlView::EnsureEngine() {
  if (view_)
    return;
  view_ = new THtmlWebView(this);
  page_ = new THtmlPage(this, nullptr);
  page_->setZoomFactor(zoom_);
  if (channel_)
    page_->setWebChannel(channel_);
  page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  ApplyGate();
  // Addresses of schemes the engine does not know are never handed to the
  // desktop to open; a page that wants the program to act on them reports them.
  page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  view_->setPage(page_);
  // Files dropped onto a view are never opened by it.
  view_->setAcceptDrops(false);
  layout()->addWidget(view_);
  connect(page_, &QWebEnginePage::loadStarted, this, [this] { LoadStarted(); });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) { LoadFinished(ok); });
  if (OnCreated)
    OnCreated();
  TPendingLoad load = pendingLoad_;
  pendingLoad_ = {};
  if (load.kind == TPendingLoad::None)
    load = {TPendingLoad::Url, {}, QUrl(QStringLiteral("about:blank"))};
  StartLoad(load);
}

void THtmlView::AllowRemotePictures(std::function<bool(const QUrl &)> accept) {
  if (!gate_)
    gate_ = new THtmlRequestGate(this);
  gate_->accept = std::move(accept);
  ApplyGate();
}

void THtmlView::AllowFramesFrom(std::function<bool(const QUrl &)> site) {
  if (!gate_)
    gate_ = new THtmlRequestGate(this);
  gate_->frameSite = std::move(site);
  ApplyGate();
}

void THtmlView::ApplyGate() {
  if (!page_ || !gate_)
    return;
  // Local pages may then ask the network, and the gate lets only the accepted
  // pictures through.
  page_->setUrlRequestInterceptor(gate_);
  page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
}

void THtmlView::StartLoad(const TPendingLoad &load) {
  ready_ = false;
  ResetChannel();
  if (!page_) {
    pendingLoad_ = load; // carried out when the engine is created
    return;
  }
  ++loadsAsked_;
  programLoad_ = true;
  if (load.kind == TPendingLoad::Html)
    page_->setHtml(load.html, load.url);
  else
    page_->load(load.url);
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

void THtmlView::LoadStarted() {
  ready_ = false;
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

void THtmlView::LoadFinished(bool ok) {
  // An interrupted load finishes too (not ok); the page is ready only when the
  // last load the program asked for has finished.
  if (loadsAsked_ > 0)
    --loadsAsked_;
  if (loadsAsked_ > 0)
    return;
  programLoad_ = false;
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
  page_->runJavaScript(text, [self, generation, number, result](const QVariant &value) {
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
  while (ready_ && page_ && !waiting_ && !queue_.isEmpty()) {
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
      page_->runJavaScript(script.text);
      continue;
    }
    SendScript(script.text, std::move(script.result));
  }
}

bool THtmlView::AcceptNavigation(const QUrl &url, int type, bool isMainFrame) {
  if (url.toString() == QLatin1String("about:blank"))
    return true;
  const auto kind = static_cast<QWebEnginePage::NavigationType>(type);
  if (isMainFrame) {
    // The program's own loads arrive as typed navigations (there is no address
    // bar); a server redirect of such a load belongs to it.
    if (kind == QWebEnginePage::NavigationTypeTyped)
      return true;
    if (AllowPageNavigation)
      return AllowPageNavigation(url);
    if (programLoad_ && kind == QWebEnginePage::NavigationTypeRedirect)
      return true;
    HandOver(url);
    return false;
  }
  // Frames inside the page (an embedded player) load what the page asks for;
  // a link clicked inside one is the owner's to handle like any other.
  if (kind == QWebEnginePage::NavigationTypeLinkClicked) {
    HandOver(url);
    return false;
  }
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
  if (page_)
    page_->setZoomFactor(zoom_);
}

void THtmlView::Find(const QString &text, bool backward, bool caseSensitive,
                     std::function<void(bool found)> result) {
  if (!page_) {
    if (result)
      result(false);
    return;
  }
  QWebEnginePage::FindFlags flags;
  if (backward)
    flags |= QWebEnginePage::FindBackward;
  if (caseSensitive)
    flags |= QWebEnginePage::FindCaseSensitively;
  QPointer<THtmlView> self(this);
  page_->findText(text, flags, [self, result](const QWebEngineFindTextResult &found) {
    if (self && result)
      result(found.numberOfMatches() > 0);
  });
}

void THtmlView::Copy() {
  if (page_)
    page_->triggerAction(QWebEnginePage::Copy);
}

void THtmlView::SelectAll() {
  if (page_)
    page_->triggerAction(QWebEnginePage::SelectAll);
}

QString THtmlView::SelectedText() const {
  return page_ ? page_->selectedText() : QString();
}
