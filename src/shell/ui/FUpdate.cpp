/*
 * Holds a download dialog, TfrmDownloadWindow, and the self update window built on it. The base
 * lays out a blinking activity swatch, a status line, a progress gauge and Get, Manual and Close
 * buttons. It routes the download object's callbacks into them: content length, progress, not
 * found, failure and done. Get toggles between starting and cancelling, and closing is refused
 * while a download runs. TfrmUpdate fills the empty body area with release notes and supplies
 * DownloadDone and ManualClick; user prompts go through the replaceable Dialogs.
 */
#include "shell/ui/FUpdate.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "settings/ULanguage.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The swatch flips on each tick, so one full blink cycle takes two ticks (1600 ms).
constexpr int kBlinkMs = 800;
const QColor kBlinkColour(0x00, 0x80, 0x00);
const QColor kCancelledColour(0xFF, 0x00, 0x00);

// The frame fills its background from the Window role because the constructor turns on
// autoFillBackground.
void Paint(QFrame *swatch, const QColor &colour) {
  QPalette palette = swatch->palette();
  palette.setColor(QPalette::Window, colour);
  swatch->setPalette(palette);
}

} // namespace

// The constructor installs these defaults; each caller checks that a hook is set before calling
// it.
TfrmDownloadWindow::TDialogs StandardDownloadDialogs(QWidget *parent) {
  TfrmDownloadWindow::TDialogs dialogs;
  dialogs.information = [parent](const QString &text) {
    ShowInformationBox(parent, QStringLiteral("Kivora Messenger"), text);
  };
  // The path is shown as plain text with native separators; "Open Folder" opens the folder holding
  // the file, not the file itself.
  dialogs.downloaded = [parent](const QString &filePath) {
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Update Downloaded"),
        QStringLiteral("The file was saved as:\n%1\n\nIt is not opened or run by Kivora "
                       "Messenger. Install it with your package manager.")
            .arg(QDir::toNativeSeparators(filePath)),
        QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("frmUpdateDownloaded"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    open->setAccessibleName(QStringLiteral("Open Folder"));
    box.addButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == open)
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
  };
  // Opens the address only when WebAddressToOpen accepts its text form.
  dialogs.openUrl = [](const QUrl &url) {
    if (WebAddressToOpen(url.toString()))
      QDesktopServices::openUrl(url);
  };
  return dialogs;
}

TfrmDownloadWindow::TfrmDownloadWindow(THttpClient &http, const char *name, const QString &title,
                                       const QString &getCaption, const QString &manualCaption,
                                       TDownloadTexts texts, QWidget *parent)
    : QDialog(parent), texts_(std::move(texts)), download_(http), getCaption_(getCaption) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(title);
  setAccessibleName(title);
  Dialogs = StandardDownloadDialogs(this);
  auto *layout = new QVBoxLayout(this);
  // An empty area above the status row that subclasses fill; TfrmUpdate puts its notes here.
  body_ = new QWidget(this);
  layout->addWidget(body_);

  auto *statusRow = new QHBoxLayout;
  paSwatch = new QFrame(this);
  paSwatch->setObjectName(QStringLiteral("paSwatch"));
  paSwatch->setAccessibleName(QStringLiteral("Download activity"));
  paSwatch->setFixedSize(14, 14);
  paSwatch->setAutoFillBackground(true);
  paSwatch->setFrameShape(QFrame::Box);
  statusRow->addWidget(paSwatch);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setTextFormat(Qt::PlainText);
  // Named by the text it shows, so a screen reader reads the notice itself.
  statusRow->addWidget(lblStatus, 1);
  layout->addLayout(statusRow);

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setAccessibleName(QStringLiteral("Download progress"));
  // A 0..100 range until the content length arrives and the gauge switches to kilobytes.
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  layout->addWidget(pbProgress);

  auto *buttons = new QHBoxLayout;
  btnGet = MakeButton(this, "btnGet", getCaption);
  btnManual = MakeButton(this, "btnManual", manualCaption);
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addWidget(btnGet);
  buttons->addWidget(btnManual);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);

  connect(btnGet, &QPushButton::clicked, this, [this] { GetClick(); });
  // The button is already disabled during a download; the check also stops a click that arrives
  // while one is running.
  connect(btnManual, &QPushButton::clicked, this, [this] {
    if (!Downloading())
      ManualClick();
  });
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
  blink_.setInterval(kBlinkMs);
  // Alternates between the blink colour and the normal button colour; StopSwatch clears blinkOn_
  // so the next run starts with the blink colour.
  connect(&blink_, &QTimer::timeout, this, [this] {
    blinkOn_ = !blinkOn_;
    Paint(paSwatch, blinkOn_ ? kBlinkColour : palette().color(QPalette::Button));
  });

  // The swatch starts blinking only once the server reports a length.
  download_.OnContentLength = [this](qint64 length) {
    SetStatus(texts_.connected);
    // The gauge counts in kilobytes so that large files fit its range.
    pbProgress->setRange(0, int(std::min<qint64>(length / 1024 + 1, INT_MAX)));
    blink_.start();
  };
  // For an unknown length (negative) the text shows "?" and the gauge is left as it is.
  download_.OnProgress = [this](qint64 received) {
    const qint64 length = download_.ContentLength();
    SetStatus(texts_.received + QStringLiteral(": ") + DownloadSizeText(received, texts_.bytes) +
              u' ' + texts_.of + u' ' +
              (length >= 0 ? DownloadSizeText(length, texts_.bytes) : QStringLiteral("?")) + u'!');
    if (length >= 0)
      pbProgress->setValue(int(std::min<qint64>(received / 1024, pbProgress->maximum())));
  };
  download_.OnNotFound = [this] {
    StopSwatch(palette().color(QPalette::Button));
    SetStatus(texts_.notFound + QStringLiteral(" 404"));
    Finished();
  };
  download_.OnFailed = [this] {
    StopSwatch(kCancelledColour);
    SetStatus(QStringLiteral("Download failed! Please try again."));
    Finished();
  };
  // Buttons are restored before DownloadDone, and the swatch stops only after it returns, so it
  // keeps blinking while a modal box from Dialogs.downloaded is open.
  download_.OnDone = [this] {
    pbProgress->setValue(pbProgress->maximum());
    Finished();
    DownloadDone();
    StopSwatch(palette().color(QPalette::Button));
  };
}

QString TfrmDownloadWindow::TargetPath() const {
  // An empty folder_ falls back to DownloadFolder(); the name comes from FileName().
  return QDir(folder_.isEmpty() ? DownloadFolder() : folder_).filePath(FileName());
}

void TfrmDownloadWindow::SetStatus(const QString &text) {
  lblStatus->setText(text);
}

void TfrmDownloadWindow::StopSwatch(const QColor &colour) {
  blink_.stop();
  blinkOn_ = false;
  Paint(paSwatch, colour);
}

void TfrmDownloadWindow::GetClick() {
  if (Downloading())
    CancelDownload();
  else
    StartDownload();
}

// The gauge is reset to 0..100 because the last run may have left a kilobyte range; Close and
// Manual stay disabled until Finished.
void TfrmDownloadWindow::StartDownload() {
  btnGet->setText(QStringLiteral("Cancel"));
  btnClose->setEnabled(false);
  btnManual->setEnabled(false);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  // Fetches from host_, while the manual path opens site_.
  download_.Download(DownloadsAddress(host_, FileName()), TargetPath());
}

void TfrmDownloadWindow::CancelDownload() {
  btnClose->setEnabled(true);
  SetStatus(QStringLiteral("Cancelling! Please Wait!"));
  download_.Cancel();
  SetStatus(QStringLiteral("Cancelled!"));
  StopSwatch(kCancelledColour);
  Finished();
  // Clears the gauge after a short delay unless a new download has started in the meantime.
  QTimer::singleShot(100, this, [this] {
    if (!Downloading())
      pbProgress->setValue(0);
  });
}

void TfrmDownloadWindow::Finished() {
  // Restores the caption that StartDownload replaced with "Cancel".
  btnGet->setText(getCaption_);
  btnClose->setEnabled(true);
  btnManual->setEnabled(true);
}

// Closing is refused while a download runs, so the window cannot vanish while the download is
// still in progress.
void TfrmDownloadWindow::closeEvent(QCloseEvent *event) {
  if (Downloading()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape and other rejects are ignored during a download, like closeEvent.
void TfrmDownloadWindow::reject() {
  if (!Downloading())
    QDialog::reject();
}

// Self Update Wizard ---------------------------------------------------------------------------

TfrmUpdate::TfrmUpdate(THttpClient &http, QWidget *parent)
    : TfrmDownloadWindow(
          http, "frmUpdate", QStringLiteral("Self Update Wizard"),
          QStringLiteral("Get Latest Version!"), QStringLiteral("Get Manually!"),
          {LangText(u"txt_upd_stat_connected",
                    QStringLiteral("Connected! Requesting File! Please Wait!")),
           LangText(u"txt_upd_stat_received", QStringLiteral("Received")),
           LangText(u"txt_upd_stat_of", QStringLiteral("of")),
           LangText(u"txt_upd_stat_bytes", QStringLiteral("bytes")),
           LangText(u"txt_upd_stat_not_found", QStringLiteral("Remote File Not Found!"))},
          parent) {
  setModal(true);
  // Zero margins so the body lines up with the base layout's widgets.
  auto *layout = new QVBoxLayout(body_);
  layout->setContentsMargins(0, 0, 0, 0);
  lblTop = new QLabel(
      LangText(u"txt_upd_top", QStringLiteral("A new version of Kivora Messenger is available for "
                                              "download! Information:")),
      body_);
  lblTop->setObjectName(QStringLiteral("lblTop"));
  lblTop->setWordWrap(true);
  layout->addWidget(lblTop);
  memInfo = new QPlainTextEdit(body_);
  memInfo->setObjectName(QStringLiteral("memInfo"));
  memInfo->setAccessibleName(QStringLiteral("Release information"));
  memInfo->setReadOnly(true);
  layout->addWidget(memInfo);
  resize(440, 320);
}

// Keeps the release, shows its text in the notes box and sets the status line to the ready text.
void TfrmUpdate::ShowRelease(const TReleaseInfo &release) {
  release_ = release;
  memInfo->setPlainText(UpdateWindowText(release));
  SetStatus(LangText(u"txt_upd_stat_default", QStringLiteral("Ready")));
}

// Reports the same path StartDownload wrote to, as long as folder_ and FileName() have not changed
// since.
void TfrmUpdate::DownloadDone() {
  if (Dialogs.downloaded)
    Dialogs.downloaded(TargetPath());
}

// Shows the notice first, then opens the address on site_, then closes the window.
void TfrmUpdate::ManualClick() {
  if (Dialogs.information)
    Dialogs.information(QStringLiteral(
        "Please note: Once you have downloaded the update package manually, close Kivora "
        "Messenger before you install it."));
  if (Dialogs.openUrl)
    Dialogs.openUrl(QUrl(DownloadsAddress(site_, FileName())));
  close();
}
