/*
 * Draws the main window's own picture and runs the display picture upload window. ShowOwnPicture
 * fits the user's file into a 64-pixel square, falls back to the program's default image, and
 * centres the result on a transparent pixmap. TfrmUploadPicture loads the upload page and lets
 * PageNavigates decide each navigation: follow it, finish, or pass it to OpenOutside. Finish
 * reports the stored picture once and closes the window later on the event loop. TPictureUploader
 * keeps the window in a QPointer, and BindPictureUploader fills its callbacks from the session and
 * closes the window on sign-out.
 */
#include "shell/ui/FUploadPicture.h"

#include "common/UFiles.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "platform/htmlview/CHtmlView.h"
#include "protocol/CKivoraRPC.h"
#include "shell/CPictureFetcher.h"
#include "shell/CSessionSupervisor.h"

#include <QDesktopServices>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

void ShowOwnPicture(QToolButton *imgMe, const QString &file, const QString &programFolder) {
  const QSize box(kOwnPictureSide, kOwnPictureSide);
  // An empty file name skips loading, and a file that fails to load gives a null image; both cases
  // fall through to the default picture.
  QImage picture = file.isEmpty() ? QImage() : LoadPictureFitted(file, box);
  if (picture.isNull())
    picture = LoadPictureFitted(
        FindExistingFileNoCase(programFolder, QStringLiteral("Images/DefaultDisplayPicture64.png")),
        box);
  QPixmap shown(box);
  shown.fill(Qt::transparent);
  // If even the default cannot be loaded, the button shows an empty transparent square.
  if (!picture.isNull()) {
    QPainter painter(&shown);
    // Centring example: a picture fitted to 64 x 40 is drawn at (0, 12).
    painter.drawImage((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2,
                      picture);
  }
  imgMe->setIconSize(box);
  imgMe->setIcon(QIcon(shown));
}

TfrmUploadPicture::TfrmUploadPicture(const QUrl &address, QWidget *parent)
    : QWidget(parent, Qt::Window), home_(address) {
  setObjectName(QStringLiteral("frmUploadPicture"));
  // The window frees itself when closed, so TPictureUploader's QPointer becomes null and the next
  // Open builds a new window.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Change Display Picture"));
  CloseWithEscape(this);
  resize(480, 360);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  wbUpload = new THtmlView(this);
  wbUpload->setObjectName(QStringLiteral("wbUpload"));
  wbUpload->setAccessibleName(QStringLiteral("Upload a display picture"));
  layout->addWidget(wbUpload);
  wbUpload->AllowPageNavigation = [this](const QUrl &url) { return PageNavigates(url); };
  // New windows the page asks for are never opened inside.
  wbUpload->OnNavigate = [this](const QUrl &url) { (void)PageNavigates(url); };
  wbUpload->LoadUrl(home_);
}

bool TfrmUploadPicture::PageNavigates(const QUrl &url) {
  // Once Finish has run, every navigation is refused, so OnPictureChanged fires at most once even
  // if the page keeps navigating.
  if (done_)
    return false;
  switch (UploadNavigation(url, home_)) {
  case TUploadStep::Done:
    Finish();
    return false;
  case TUploadStep::Follow:
    return true;
  case TUploadStep::Outside:
    if (OpenOutside)
      OpenOutside(url);
    return false;
  case TUploadStep::Nothing:
    return false;
  }
  return false;
}

void TfrmUploadPicture::Finish() {
  // done_ is set before the callback runs, so any navigation that happens during the callback is
  // already refused.
  done_ = true;
  if (OnPictureChanged)
    OnPictureChanged();
  // Not from inside the page's own navigation handler.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

TPictureUploader::~TPictureUploader() {
  // If the window was already closed and freed, the QPointer gives null, and deleting null does
  // nothing.
  delete window_.data();
}

void TPictureUploader::Open() {
  if (window_) {
    ShowWindow(window_);
    return;
  }
  // An unset or empty Address means nobody is signed in, and no window is created.
  const QUrl address = Address ? Address() : QUrl();
  if (address.isEmpty())
    return;
  window_ = new TfrmUploadPicture(address);
  // PictureChanged is read when the page finishes, not when the window opens, so a later
  // assignment is still used.
  window_->OnPictureChanged = [this] {
    if (PictureChanged)
      PictureChanged();
  };
  // OpenOutside is copied when the window opens; assigning it later does not reach a window that
  // is already open.
  window_->OpenOutside = OpenOutside;
  window_->show();
}

void BindPictureUploader(TPictureUploader &uploader, TSessionSupervisor &session) {
  uploader.Address = [&session]() -> QUrl {
    // Without both a user name and a password, the address is empty, so Open does nothing.
    if (session.UserName().isEmpty() || session.Password().isEmpty())
      return {};
    return PictureUploadAddress(session.Settings().network.webServer.ToText(),
                                MakeWebCredential(session.UserName(), session.Password()));
  };
  uploader.PictureChanged = [&session] {
    // The change is announced only while the contact connection is up; otherwise it is dropped.
    if (session.CMClient().IsConnected())
      session.CMClient().PictureChanged();
  };
  uploader.OpenOutside = [](const QUrl &url) { QDesktopServices::openUrl(url); };
  // The page was opened with the credential of a session that has ended.
  QObject::connect(&session, &TSessionSupervisor::stateChanged, &uploader,
                   [&uploader](TSignInState state) {
                     if (state == TSignInState::SignedOut && uploader.Window())
                       uploader.Window()->close();
                   });
}
