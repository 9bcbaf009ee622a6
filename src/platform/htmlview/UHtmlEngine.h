#pragma once
// The web engine behind THtmlView. It lives in a module of its own
// (libkivora_htmlengine.so) that the first view to start its engine loads, so
// that the program starts, and runs until it shows a page, without the web
// engine's libraries in memory. The view talks to it through these two
// interfaces only; the module's one entry point makes an engine.

#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QObject;
class QPoint;
class QWidget;
class QWebEngineView;

// How a navigation of the page came about.
enum class THtmlNavigation { Typed, Redirect, LinkClicked, Other };

// What the engine reports to its view.
class THtmlEngineHost {
public:
  virtual void EngineLoadStarted() = 0;
  virtual void EngineLoadFinished(bool ok) = 0;
  // Whether a navigation of the page goes ahead.
  virtual bool EngineAcceptNavigation(const QUrl &url, THtmlNavigation kind, bool mainFrame) = 0;
  // The address of a page asked for as a new window (never shown).
  virtual void EngineNewWindow(const QUrl &url) = 0;
  virtual void EngineConsoleMessage(const QString &text) = 0;
  // A context menu at the global point; false lets the engine show its own.
  virtual bool EngineContextMenu(const QPoint &globalPos) = 0;

protected:
  ~THtmlEngineHost() = default;
};

// One page in one web view.
class THtmlEngine {
public:
  virtual ~THtmlEngine() = default;
  // The view widget, a child of the parent the engine was made with.
  virtual QWidget *Widget() = 0;
  virtual QWebEngineView *WebView() = 0;
  virtual void SetZoom(double factor) = 0;
  // Offers the object to the page's web channel as "kivoraPage".
  virtual void SetChannelObject(QObject *object) = 0;
  // Lets a local page load the network pictures the test accepts, and nothing
  // else from the network.
  virtual void SetRemotePictures(std::function<bool(const QUrl &)> accept) = 0;
  // Lets a local page hold frames of the site the test accepts, and what such
  // a frame asks for; still nothing else from the network.
  virtual void SetFrameSite(std::function<bool(const QUrl &)> site) = 0;
  virtual void LoadHtml(const QString &html, const QUrl &baseUrl) = 0;
  virtual void Load(const QUrl &url) = 0;
  virtual void Stop() = 0;
  virtual QUrl RequestedUrl() const = 0;
  // The result, when wanted, comes back on the user-interface thread.
  virtual void RunJavaScript(const QString &script,
                             std::function<void(const QVariant &)> result) = 0;
  virtual void Find(const QString &text, bool backward, bool caseSensitive,
                    std::function<void(bool found)> result) = 0;
  virtual void Copy() = 0;
  virtual void SelectAll() = 0;
  virtual QString SelectedText() const = 0;
};

// The module's entry point, by this name.
using TCreateHtmlEngine = THtmlEngine *(*)(THtmlEngineHost *host, QWidget *parent);
inline constexpr char kCreateHtmlEngineEntry[] = "KivoraCreateHtmlEngine";
