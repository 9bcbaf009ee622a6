#pragma once
// The download window "Self Update Wizard" (TfrmUpdate), which offers a new
// release: it downloads with a gauge, a blinking swatch and cancel, into the
// user's download folder; the file is never run. It does not close while its
// download runs. "Get Manually!" opens the release on the web site instead.

#include "settings/UHostPort.h"
#include "shell/CUpdates.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class THttpClient;

// The status texts a download window shows.
struct TDownloadTexts {
  QString connected;
  QString received; // followed by ": " + size + " " + of + " " + size + "!"
  QString of;
  QString bytes;
  QString notFound;
};

class TfrmDownloadWindow : public QDialog {
public:
  // What the window asks of the desktop. Tests replace these.
  struct TDialogs {
    std::function<void(const QString &text)> information;
    // The file is complete: tell where it is and offer its folder.
    std::function<void(const QString &filePath)> downloaded;
    std::function<void(const QUrl &url)> openUrl;
  };
  TDialogs Dialogs;

  bool Downloading() const { return download_.Running(); }
  void SetUpdateHost(const THostPort &host) { host_ = host; }
  // Where downloads go (the user's download folder unless set).
  void SetFolder(const QString &folder) { folder_ = folder; }
  QString TargetPath() const;

  QLabel *lblStatus = nullptr;
  QProgressBar *pbProgress = nullptr;
  QFrame *paSwatch = nullptr;
  QPushButton *btnGet = nullptr;
  QPushButton *btnManual = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  TfrmDownloadWindow(THttpClient &http, const char *name, const QString &title,
                     const QString &getCaption, const QString &manualCaption, TDownloadTexts texts,
                     QWidget *parent);
  // What is downloaded and under which name.
  virtual QString FileName() const = 0;
  virtual void DownloadDone() = 0;
  virtual void ManualClick() = 0;

  void closeEvent(QCloseEvent *event) override;
  void reject() override;
  void SetStatus(const QString &text);
  void StopSwatch(const QColor &colour);
  QWidget *body_ = nullptr; // the window's own part above the status

  THostPort host_;

private:
  void GetClick();
  void StartDownload();
  void CancelDownload();
  void Finished();

  TDownloadTexts texts_;
  TMarroDownload download_;
  QString folder_;
  QString getCaption_;
  QTimer blink_;
  bool blinkOn_ = false;
};

class TfrmUpdate : public TfrmDownloadWindow {
public:
  TfrmUpdate(THttpClient &http, QWidget *parent = nullptr);
  // Shows the release on offer.
  void ShowRelease(const TReleaseInfo &release);
  // The web site, whose downloads folder "Get Manually!" opens.
  void SetWebSite(const THostPort &site) { site_ = site; }
  const TReleaseInfo &Release() const { return release_; }

  QLabel *lblTop = nullptr;
  QPlainTextEdit *memInfo = nullptr;

protected:
  QString FileName() const override { return ReleaseFileName(release_.number); }
  void DownloadDone() override;
  void ManualClick() override;

private:
  TReleaseInfo release_;
  THostPort site_;
};

// The desktop's forms of the dialogs: message boxes, the folder opened in
// the file manager, addresses in the browser.
TfrmDownloadWindow::TDialogs StandardDownloadDialogs(QWidget *parent);
