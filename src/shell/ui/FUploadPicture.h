#pragma once
// The upload window (TfrmUploadPicture): the web server's picture upload page
// for the signed-in user, shown in an embedded view. The page's address
// carries the user's web credential, so it is never shown (no address bar),
// never written to a log, and only pages of the same server are followed; a
// link elsewhere opens outside the program when it is a web address, and
// nothing otherwise. When the page reaches its "doneyes" address the picture
// is stored: the window reports it once and closes.
//
// TPictureUploader keeps at most one such window for the whole program; the
// main window's own picture and every conversation's "Change" open it.

#include "shell/UPictureUpload.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QToolButton;
class THtmlView;
class TSessionSupervisor;

// The main window's own picture (imgMe): the downloaded picture file (empty:
// none) fitted into 64 x 64 and centred, else "Images/DefaultDisplayPicture64.png"
// of the program folder.
inline constexpr int kOwnPictureSide = 64;
void ShowOwnPicture(QToolButton *imgMe, const QString &file, const QString &programFolder);

class TfrmUploadPicture : public QWidget {
public:
  // Loads address, the upload page (see PictureUploadAddress).
  explicit TfrmUploadPicture(const QUrl &address, QWidget *parent = nullptr);

  // The page reported the picture stored (once); the window then closes.
  std::function<void()> OnPictureChanged;
  // Opens a web address outside the program (unset: such links open nothing).
  std::function<void(const QUrl &)> OpenOutside;

  THtmlView *wbUpload = nullptr;

private:
  bool PageNavigates(const QUrl &url);
  void Finish();

  QUrl home_;
  bool done_ = false;
};

class TPictureUploader : public QObject {
public:
  ~TPictureUploader() override;

  // The upload page's address for the signed-in user; empty: nobody is
  // signed in, and nothing opens.
  std::function<QUrl()> Address;
  // Tells the network that the picture changed (PictureChanged).
  std::function<void()> PictureChanged;
  std::function<void(const QUrl &)> OpenOutside;

  // Shows the window, or brings the open one to the front.
  void Open();
  TfrmUploadPicture *Window() const { return window_; }

private:
  QPointer<TfrmUploadPicture> window_;
};

// Binds the uploader to the session: the page's address carries the signed-in
// user's web credential (that of the contact list, never shown), a stored
// picture is announced with PictureChanged on the contact connection, and
// links elsewhere open in the desktop's browser.
void BindPictureUploader(TPictureUploader &uploader, TSessionSupervisor &session);
