#pragma once
// THtmlView: the embedded HTML view that rooms, conversations, the archive
// viewer and the small web windows show pages in.
//
// One adapter over Qt WebEngine serves both values of the rendering preference.
// The web engine is heavy, so nothing of it is loaded or created until the
// view is first shown (or a caller asks for it with EnsureEngine): the engine
// lives in a module that the first such view loads (UHtmlEngine.h). Loads and
// scripts given before that are remembered and carried out once the engine
// exists.
//
// Navigation: the program's own loads (text, file, address) and "about:blank"
// go ahead; every other navigation of the page (a link click, a script changing
// the location, a form, a new window) is cancelled and its address handed to
// OnNavigate, so the owner decides what a link does.
//
// Loads: the engine is given one load at a time. A load asked for while
// another is under way waits for it to finish (a page being fetched is
// stopped first), and a later load replaces one still waiting; so a load
// asked for during the first blank page is never lost, and only the last
// load asked for makes the view ready.
//
// Scripts: calls made before the page has finished loading are queued and run
// in order once it has. A call made right after a load is meant for the new
// page, so the queue waits for the last load asked for, not for an earlier
// one that the new load replaced.
//
// Page calls: a page of the program's own that connects to the web channel
// object "kivoraPage" (see EnablePageCalls) receives CallFunction calls as
// data: the function name and a JSON array of arguments, never script text.
// Calls made together are delivered together, and scripts and page calls run
// in the order they were given. Until the page's channel is up, and in a page
// without one, a call runs as a script built from JSON literals.

#include "platform/htmlview/UHtmlEngine.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QWebEngineView;
class THtmlView;

// The arguments as script literals separated by commas: each one as JSON
// writes it, with the line and paragraph separators escaped as well.
QString ScriptLiterals(const QJsonArray &values);

// The object a page of the program's own sees as "kivoraPage" on its web
// channel. "deliver" carries calls, each [function name, [arguments]]; a
// nonzero mark asks the page to answer "done" with it once the calls have run.
class THtmlPageBridge : public QObject {
  Q_OBJECT
public:
  explicit THtmlPageBridge(THtmlView *view) : QObject(nullptr), view_(view) {}
  Q_INVOKABLE void ready();
  Q_INVOKABLE void done(int mark);
signals:
  void deliver(const QJsonArray &calls, int mark);

private:
  THtmlView *view_;
};

// The two settings of the rendering preference; both are served by the same engine.
enum class TRenderingEngine { CEF, SHDocVW };
// "CEF" and "SHDocVW" (any letter case); anything else selects the first item, CEF.
TRenderingEngine RenderingEngineFromText(const QString &text);
QString RenderingEngineText(TRenderingEngine engine);

class THtmlView : public QWidget, private THtmlEngineHost {
  Q_OBJECT
public:
  explicit THtmlView(QWidget *parent = nullptr, TRenderingEngine engine = TRenderingEngine::CEF);
  ~THtmlView() override;

  TRenderingEngine Engine() const { return engine_; }

  // Loads. Each replaces the page.
  void LoadHtml(const QString &html, const QUrl &baseUrl = QUrl());
  void LoadFile(const QString &fileName);
  void LoadUrl(const QUrl &url);
  void LoadBlank(); // "about:blank"
  void Clear() { LoadBlank(); }

  // Runs a script in the page, queued until the page has finished loading.
  // The result, if wanted, comes back later on the user-interface thread.
  void RunScript(const QString &script, std::function<void(const QVariant &)> result = {});
  // Calls one of the page's functions with the given arguments, queued like a
  // script. The name is the program's own, never outside text.
  void CallFunction(const QString &function, const QJsonArray &args = {});
  // Offers the web channel to the pages this view loads, so that a page that
  // connects to it takes calls as data. Only for the program's own pages.
  void EnablePageCalls();
  // True while the current page takes calls through its channel.
  bool PageCallsUp() const { return channelUp_; }

  void ScrollToEnd();
  void ScrollToTop();
  void SetZoom(double factor); // 1.0 is 100 percent
  double Zoom() const { return zoom_; }
  // Finds the next match (or the previous one); an empty text clears the highlight.
  void Find(const QString &text, bool backward = false, bool caseSensitive = false,
            std::function<void(bool found)> result = {});
  void Copy();
  void SelectAll();
  QString SelectedText() const;

  // True once the engine exists and the current page has finished loading.
  bool IsReady() const { return ready_; }
  bool HasEngine() const { return web_ != nullptr; }
  // Creates the engine now instead of at the first show. Without the engine's
  // module the view shows why and stays empty.
  void EnsureEngine();
  QWebEngineView *WebView() const;

  // Events: one receiver each, skipped when unset.
  std::function<void()> OnCreated;                       // the engine exists
  std::function<void(bool ok)> OnDocumentComplete;       // a page finished loading
  std::function<void(const QString &)> OnConsoleMessage; // text the page wrote to its console
  std::function<void(const QUrl &)> OnNavigate;          // a cancelled navigation's address
  // Set: decides each navigation of the page itself in the main frame (a link,
  // a form, a redirect, a script): true lets it go ahead, false cancels it
  // without handing it to OnNavigate. For a window that shows a web site's
  // own pages; new windows still go to OnNavigate.
  std::function<bool(const QUrl &)> AllowPageNavigation;
  // Pictures from the network in the program's own local pages (a display's
  // avatars on the web server): the page may load a picture whose address
  // `accept` takes, and every other request of the page for an address on the
  // network is refused. Without it (the default) a local page reaches no
  // address on the network at all. A later call replaces the test.
  void AllowRemotePictures(std::function<bool(const QUrl &)> accept);
  // A local page may also hold frames of one site (the embedded video player):
  // a frame whose address the site accepts loads, and what such a frame asks
  // for itself loads too. Every other request of the page stays blocked.
  void AllowFramesFrom(std::function<bool(const QUrl &)> site);

  // Set: replaces the view's own context menu; the point is in global coordinates.
  std::function<void(const QPoint &)> OnContextMenu;

protected:
  void showEvent(QShowEvent *event) override;

private:
  friend class THtmlPageBridge;
  // THtmlEngineHost
  void EngineLoadStarted() override;
  void EngineLoadFinished(bool ok) override;
  bool EngineAcceptNavigation(const QUrl &url, THtmlNavigation kind, bool mainFrame) override;
  void EngineNewWindow(const QUrl &url) override;
  void EngineConsoleMessage(const QString &text) override;
  bool EngineContextMenu(const QPoint &globalPos) override;

  struct TPendingLoad {
    enum Kind { None, Html, Url } kind = None;
    QString html;
    QUrl url;
  };
  // A script, or a page call (function name and arguments) when "function"
  // is set.
  struct TScript {
    QString text;
    std::function<void(const QVariant &)> result;
    QString function;
    QJsonArray args;
  };
  enum class TPath { None, Script, Channel };

  void StartLoad(const TPendingLoad &load);
  void GivePendingLoad();
  void RunQueued();
  void ScheduleRun();
  void SendScript(const QString &text, std::function<void(const QVariant &)> result);
  void ChannelReady();
  void ChannelDone(int mark);
  void ResetChannel();
  void HandOver(const QUrl &url);

  TRenderingEngine engine_;
  std::unique_ptr<THtmlEngine> web_;
  std::function<bool(const QUrl &)> acceptPicture_; // set by AllowRemotePictures
  bool picturesAllowed_ = false;
  std::function<bool(const QUrl &)> frameSite_; // set by AllowFramesFrom
  bool engineFailed_ = false;                   // the engine's module could not be loaded
  TPendingLoad pendingLoad_;                    // the load to give once the engine is free
  QQueue<TScript> queue_;                       // scripts and calls not yet handed to the page
  THtmlPageBridge *bridge_ = nullptr;           // set by EnablePageCalls
  bool channelUp_ = false;                      // the current page has connected to the channel
  // Ordering between the two paths: the page runs scripts in the order they
  // are handed over, and channel deliveries likewise, but nothing orders one
  // path against the other. Before switching paths, the view waits until
  // everything sent on the other path has run.
  TPath lastPath_ = TPath::None; // the path last used, or None once it has settled
  bool waiting_ = false;         // waiting for the last path to settle
  quint64 scriptsSent_ = 0;      // scripts handed to the page
  quint64 scriptsAnswered_ = 0;  // the last of them known to have run
  int markSent_ = 0;             // the last "done" mark asked of the page
  bool runScheduled_ = false;    // page calls wait for the burst to end
  int loadGeneration_ = 0;
  bool ready_ = false;
  bool loading_ = false;      // the engine has a load that has not finished
  bool loadBegun_ = false;    // ... and has reported it begun
  bool loadingBlank_ = false; // ... and it is "about:blank"
  bool programLoad_ = false;  // ... and the program gave it
  double zoom_ = 1.0;
};
