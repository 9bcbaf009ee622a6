/*
 * Builds and drives the picture panel of a conversation window. The constructor sizes both picture
 * labels, adds the Refresh and Change buttons disabled, and shows the default own picture.
 * ShowPartnerPicture compares the new address with the remembered one (address_, addressSeen_) and
 * either reuses the temporary file or calls Download. Download goes through the fetcher that
 * SetHttp creates and hands its result to SetPartnerFile, which shows the file or deletes it. The
 * buttons call the shell's hooks, and HooksChanged enables each button once its hook is set.
 */
#include "conversations/ui/FPMPictures.h"

#include "common/UFiles.h"
#include "common/ui/UMessageBoxes.h"
#include "conversations/ui/FPM.h"
#include "shell/CContacts.h"
#include "shell/CPictureFetcher.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QToolButton>

namespace {

// Every panel button starts disabled, and its accessible name also serves as its tooltip;
// HooksChanged enables it later.
QToolButton *PanelButton(QWidget *parent, const char *name, const QString &text,
                         const QString &accessible) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  button->setEnabled(false);
  return button;
}

void ShowFile(QLabel *label, const QString &path) {
  const int side = TPMPictures::kPictureSide;
  // An empty path skips loading. A picture that cannot be loaded clears the label, so an earlier
  // picture is not left on show.
  const QImage picture = path.isEmpty() ? QImage() : LoadPictureFitted(path, QSize(side, side));
  if (picture.isNull())
    label->clear();
  else
    label->setPixmap(QPixmap::fromImage(picture));
}

} // namespace

TPMPictures::TPMPictures(TfrmPM &window, const QString &partner, const QString &programFolder,
                         TClock &clock)
    : QObject(&window), window_(window), partner_(partner), programFolder_(programFolder),
      clock_(clock) {
  window.imgUser->setFixedSize(kPictureSide, kPictureSide);
  window.imgUser->setAlignment(Qt::AlignCenter);
  window.imgMe->setFixedSize(kPictureSide, kPictureSide);
  window.imgMe->setAlignment(Qt::AlignCenter);
  btnRefreshPic = PanelButton(window.paAvatar, "btnRefreshPic", QStringLiteral("Refresh"),
                              QStringLiteral("Refresh your display picture"));
  btnChangePic = PanelButton(window.paAvatar, "btnChangePic", QStringLiteral("Change"),
                             QStringLiteral("Change your display picture"));
  window.paAvatar->layout()->addWidget(btnRefreshPic);
  window.paAvatar->layout()->addWidget(btnChangePic);
  connect(btnRefreshPic, &QToolButton::clicked, this, &TPMPictures::RefreshClick);
  connect(btnChangePic, &QToolButton::clicked, this, &TPMPictures::ChangeClick);
  window.paAvatar->setVisible(true);
  // An empty file makes ShowOwnPicture fall back at once to the default picture.
  ShowOwnPicture(QString());
}

TPMPictures::~TPMPictures() = default;

QString TPMPictures::PartnerFileName(const QString &partner) {
  return PictureFileName(QStringLiteral("KVDI_pm"), partner);
}

void TPMPictures::SetHttp(THttpClient &http) {
  fetcher_ = std::make_unique<TPictureFetcher>(http, clock_);
}

void TPMPictures::HooksChanged() {
  // A std::function converts to true only when it holds a target, so an unset hook keeps its
  // button disabled.
  btnRefreshPic->setEnabled(bool(RequestOwnPicture));
  btnChangePic->setEnabled(bool(ChangePicture));
}

void TPMPictures::ShowPartnerPicture(const QString &given, const QString &kind) {
  // Any kind other than kPictureKindPng is handled as no address at all.
  const QString address = kind == kPictureKindPng ? given : QString();
  const QString path = QDir(PrivateTempFolder()).filePath(PartnerFileName(partner_));
  // The first call never counts as a refresh, so a file left from before is reused. After that,
  // only a changed address refreshes: "a", then "a" again reuses the file, while a later "b"
  // downloads.
  const bool refresh = addressSeen_ && address != address_;
  addressSeen_ = true;
  address_ = address;
  // With no address, a running download is cancelled and both the file and the label are cleared.
  if (address.isEmpty()) {
    if (fetcher_)
      fetcher_->Cancel();
    QFile::remove(path);
    window_.imgUser->clear();
    return;
  }
  // A missing file is downloaded even when the address is unchanged.
  if (!refresh && QFile::exists(path)) {
    SetPartnerFile(path);
    return;
  }
  Download(address);
}

void TPMPictures::Download(const QString &address) {
  const QString fileName = PartnerFileName(partner_);
  // The old file and label are cleared before fetching, so the old picture never shows under a new
  // address. Without SetHttp the label simply stays empty.
  QFile::remove(QDir(PrivateTempFolder()).filePath(fileName));
  window_.imgUser->clear();
  if (!fetcher_)
    return;
  // Only the answer to the latest address is shown: a new address abandons
  // the download in progress.
  fetcher_->Download(address, fileName, [this](bool success, const QString &path) {
    // A failed download leaves the label empty.
    if (success)
      SetPartnerFile(path);
  });
}

void TPMPictures::SetPartnerFile(const QString &path) {
  ShowFile(window_.imgUser, path);
  // A file that is no picture is not kept.
  if (window_.imgUser->pixmap().isNull())
    QFile::remove(path);
}

void TPMPictures::ShowOwnPicture(const QString &file) {
  ShowFile(window_.imgMe, file);
  // Falls back to the default picture in the program folder; if that cannot be loaded either, the
  // label stays cleared.
  if (window_.imgMe->pixmap().isNull())
    ShowFile(
        window_.imgMe,
        FindExistingFileNoCase(programFolder_, QStringLiteral("Images/DefaultDisplayPicture.png")));
}

void TPMPictures::RefreshClick() {
  if (!RequestOwnPicture)
    return;
  const QString question = QStringLiteral("Are you sure you want to refresh your display image?");
  // The window's own AskYesNo hook is preferred when set; otherwise the shared message box asks.
  const bool yes = window_.AskYesNo
                       ? window_.AskYesNo(question)
                       : ::AskYesNo(&window_, QStringLiteral("Kivora Messenger"), question);
  if (yes)
    RequestOwnPicture();
}

void TPMPictures::ChangeClick() {
  if (ChangePicture)
    ChangePicture();
}
