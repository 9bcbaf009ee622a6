#pragma once
// THtmlView: the embedded HTML view that rooms, conversations, the archive
// viewer and the small web windows show pages in.
//
// One adapter over Qt WebEngine serves both values of the rendering preference.
// The web engine is heavy, so nothing of it is created until the view is first
// shown (or a caller asks for it with EnsureEngine); loads and scripts given
// before that are remembered and carried out once the engine exists.
//
// Navigation: the program's own loads (text, file, address) and "about:blank"
// go ahead; every other navigation of the page (a link click, a script changing
// the location, a form, a new window) is cancelled and its address handed to
// OnNavigate, so the owner decides what a link does.
//
// Scripts: calls made before the page has finished loading are queued and run
// in order once it has. A call made right after a load is meant for the new
// page, so the queue waits for the last load asked for, not for an earlier
// one that the new load interrupted.

#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

class QWebEngineView;
class QWebEnginePage;
class THtmlPage;
class THtmlWebView;

// The two settings of the rendering preference; both are served by the same engine.
enum class TRenderingEngine { CEF, SHDocVW };
// "CEF" and "SHDocVW" (any letter case); anything else selects the first item, CEF.
TRenderingEngine RenderingEngineFromText(const QString &text);
QString RenderingEngineText(TRenderingEngine engine);

class THtmlView : public QWidget {
  Q_OBJECT
public:
  explicit THtmlView(QWidget *parent = nullptr, TRenderingEngine engine = TRenderingEngine::CEF);
  ~THtmlView() override;

  TRenderingEngine Engine() const { return engine_; }

  // Loads. Each replaces the page.
  void LoadHtml(const QString &html, const QUrl &baseUrl = QUrl());
  void LoadFile(const QString &fileName);
  void LoadUrl(const QUrl &url);
  void LoadBlank();     // "about:blank"
  void Clear() { LoadBlank(); }

  // Runs a script in the page, queued until the page has finished loading.
  // The result, if wanted, comes back later on the user-interface thread.
  void RunScript(const QString &script, std::function<void(const QVariant &)> result = {});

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
  bool HasEngine() const { return view_ != nullptr; }
  // Creates the engine now instead of at the first show.
  void EnsureEngine();
  QWebEngineView *WebView() const;

  // Events: one receiver each, skipped when unset.
  std::function<void()> OnCreated;                        // the engine exists
  std::function<void(bool ok)> OnDocumentComplete;        // a page finished loading
  std::function<void(const QString &)> OnConsoleMessage;  // text the page wrote to its console
  std::function<void(const QUrl &)> OnNavigate;           // a cancelled navigation's address
  // Set: replaces the view's own context menu; the point is in global coordinates.
  std::function<void(const QPoint &)> OnContextMenu;

protected:
  void showEvent(QShowEvent *event) override;

private:
  friend class THtmlPage;
  friend class THtmlWebView;
  friend class TNewWindowCatcher;
  struct TPendingLoad {
    enum Kind { None, Html, Url } kind = None;
    QString html;
    QUrl url;
  };
  struct TScript {
    QString text;
    std::function<void(const QVariant &)> result;
  };

  void StartLoad(const TPendingLoad &load);
  void LoadStarted();
  void LoadFinished(bool ok);
  void RunQueued();
  bool AcceptNavigation(const QUrl &url, int type, bool isMainFrame);
  void HandOver(const QUrl &url);

  TRenderingEngine engine_;
  THtmlWebView *view_ = nullptr;
  THtmlPage *page_ = nullptr;
  TPendingLoad pendingLoad_;          // a load asked for before the engine existed
  QQueue<TScript> queue_;             // scripts waiting for the page to finish loading
  bool ready_ = false;
  int loadsAsked_ = 0;                // program loads not yet finished
  bool programLoad_ = false;          // a load the program started is in progress
  double zoom_ = 1.0;
};
