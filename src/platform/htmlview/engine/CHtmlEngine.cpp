// The web engine module: one Qt WebEngine page in one view per THtmlView.
// Built as libkivora_htmlengine.so and loaded by the first view that starts
// its engine (see UHtmlEngine.h).

#include "platform/htmlview/UHtmlEngine.h"

#include <QContextMenuEvent>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

THtmlNavigation NavigationKind(QWebEnginePage::NavigationType type) {
  switch (type) {
  case QWebEnginePage::NavigationTypeTyped:
    return THtmlNavigation::Typed;
  case QWebEnginePage::NavigationTypeRedirect:
    return THtmlNavigation::Redirect;
  case QWebEnginePage::NavigationTypeLinkClicked:
    return THtmlNavigation::LinkClicked;
  default:
    return THtmlNavigation::Other;
  }
}

// The page a view shows: reports console messages and lets the view decide
// which navigations go ahead.
class THtmlPage : public QWebEnginePage {
public:
  explicit THtmlPage(THtmlEngineHost *host)
      : QWebEnginePage(static_cast<QObject *>(nullptr)), host_(host) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    return host_->EngineAcceptNavigation(url, NavigationKind(type), isMainFrame);
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                const QString &) override {
    host_->EngineConsoleMessage(message);
  }
  QWebEnginePage *createWindow(WebWindowType) override;

private:
  THtmlEngineHost *host_;
};

// A page asked for as a new window (target="_blank", window.open): it is never
// shown; its first navigation is handed to the view and the page goes away.
class TNewWindowCatcher : public QWebEnginePage {
public:
  TNewWindowCatcher(THtmlEngineHost *host, QObject *parent) : QWebEnginePage(parent), host_(host) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
    if (host_) {
      host_->EngineNewWindow(url);
      host_ = nullptr; // only the first
    }
    deleteLater();
    return false;
  }

private:
  THtmlEngineHost *host_;
};

QWebEnginePage *THtmlPage::createWindow(WebWindowType) {
  // A child of the page: it goes with the page, and so never outlives the view.
  return new TNewWindowCatcher(host_, this);
}

// The requests of a page that may show some pictures from the network:
// addresses of the program's own kinds (files, resources, data) go ahead; a
// request for an address on the network goes ahead only when it is for a
// picture that the view's test accepts.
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

// The view widget: hands the context menu to the view when it takes it.
class THtmlWebView : public QWebEngineView {
public:
  THtmlWebView(THtmlEngineHost *host, QWidget *parent) : QWebEngineView(parent), host_(host) {}

protected:
  void contextMenuEvent(QContextMenuEvent *event) override {
    if (host_->EngineContextMenu(event->globalPos())) {
      event->accept();
      return;
    }
    QWebEngineView::contextMenuEvent(event);
  }

private:
  THtmlEngineHost *host_;
};

class TWebEngine : public THtmlEngine {
public:
  TWebEngine(THtmlEngineHost *host, QWidget *parent)
      : view_(new THtmlWebView(host, parent)), page_(new THtmlPage(host)) {
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // Addresses of schemes the engine does not know are never handed to the
    // desktop to open; a page that wants the program to act on them reports them.
    page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    view_->setPage(page_);
    // Files dropped onto a view are never opened by it.
    view_->setAcceptDrops(false);
    QObject::connect(page_, &QWebEnginePage::loadStarted, page_,
                     [host] { host->EngineLoadStarted(); });
    QObject::connect(page_, &QWebEnginePage::loadFinished, page_,
                     [host](bool ok) { host->EngineLoadFinished(ok); });
  }
  ~TWebEngine() override {
    // The view going away hears nothing more from its page.
    page_->disconnect();
    // The page must go before the view that shows it.
    if (view_)
      view_->setPage(nullptr);
    delete page_;
    delete view_;
    delete channel_;
  }

  QWidget *Widget() override { return view_; }
  QWebEngineView *WebView() override { return view_; }
  void SetZoom(double factor) override { page_->setZoomFactor(factor); }

  void SetChannelObject(QObject *object) override {
    if (channel_)
      return;
    channel_ = new QWebChannel(nullptr);
    channel_->registerObject(QStringLiteral("kivoraPage"), object);
    page_->setWebChannel(channel_);
  }

  void SetRemotePictures(std::function<bool(const QUrl &)> accept) override {
    Gate().accept = std::move(accept);
  }
  void SetFrameSite(std::function<bool(const QUrl &)> site) override {
    Gate().frameSite = std::move(site);
  }

  void LoadHtml(const QString &html, const QUrl &baseUrl) override {
    page_->setHtml(html, baseUrl);
  }
  void Load(const QUrl &url) override { page_->load(url); }
  void Stop() override { page_->triggerAction(QWebEnginePage::Stop); }
  QUrl RequestedUrl() const override { return page_->requestedUrl(); }

  void RunJavaScript(const QString &script, std::function<void(const QVariant &)> result) override {
    if (result)
      page_->runJavaScript(script, std::move(result));
    else
      page_->runJavaScript(script);
  }

  void Find(const QString &text, bool backward, bool caseSensitive,
            std::function<void(bool found)> result) override {
    QWebEnginePage::FindFlags flags;
    if (backward)
      flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
      flags |= QWebEnginePage::FindCaseSensitively;
    page_->findText(text, flags, [result](const QWebEngineFindTextResult &found) {
      if (result)
        result(found.numberOfMatches() > 0);
    });
  }

  void Copy() override { page_->triggerAction(QWebEnginePage::Copy); }
  void SelectAll() override { page_->triggerAction(QWebEnginePage::SelectAll); }
  QString SelectedText() const override { return page_->selectedText(); }

private:
  QPointer<THtmlWebView> view_;
  THtmlPage *page_;
  // The gate, made when the page first may reach the network: local pages
  // may then ask it, and the gate lets only what it accepts through.
  THtmlRequestGate &Gate() {
    if (!gate_) {
      gate_ = new THtmlRequestGate(page_);
      page_->setUrlRequestInterceptor(gate_);
      page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    }
    return *gate_;
  }

  THtmlRequestGate *gate_ = nullptr; // a child of the page
  QWebChannel *channel_ = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT THtmlEngine *KivoraCreateHtmlEngine(THtmlEngineHost *host,
                                                             QWidget *parent) {
  return new TWebEngine(host, parent);
}
