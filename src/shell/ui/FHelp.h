#pragma once
// The Help menu's windows: the help topics (TfrmHelp), whose rows open forum
// pages of the web site, the "What's New" news page (TfrmWhatsNew), and the
// About box.

#include "settings/UHostPort.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class THtmlView;

class TfrmHelp : public QDialog {
public:
  explicit TfrmHelp(QWidget *parent = nullptr);

  void SetWebServer(const THostPort &webServer) { webServer_ = webServer; }
  // Refills the list: one row per topic (number, title).
  void ShowTopics(const std::vector<std::pair<QString, QString>> &topics);

  // Opens an address in the browser (tests replace it).
  std::function<void(const QUrl &url)> openUrl;

  QListWidget *lvHelp = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void TopicDoubleClicked(QListWidgetItem *item);

  THostPort webServer_;
  bool refilling_ = false;
};

class TfrmWhatsNew : public QWidget {
public:
  static constexpr int kLoadDelayMs = 100;

  explicit TfrmWhatsNew(QWidget *parent = nullptr);
  void SetWebServer(const THostPort &webServer) { webServer_ = webServer; }
  // The page's address.
  QUrl PageUrl() const;

  // Opens an address in the browser (tests replace it).
  std::function<void(const QUrl &url)> openUrl;
  // A navigation the page tried, or a link it asked for: opened outside when
  // it is a web address.
  void PageNavigated(const QUrl &url);
  void PageConsoleMessage(const QString &message);

  THtmlView *wbNews = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  THostPort webServer_;
};

// "About Kivora Messenger" with the program's version.
void ShowAboutBox(QWidget *parent);
