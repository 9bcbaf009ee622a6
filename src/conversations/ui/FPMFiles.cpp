/*
 * Connects the file-transfer controls of a conversation window to the conversation's
 * TFileTransfer. Sending runs from Send File or a drop through the refusal checks, a file choice,
 * an existence check and a confirmation to Offer. Receiving runs from the manager's fileRequest
 * through a request dialog and a save path to Accept or Reject. Transfer signals show the two
 * progress panels, fill their gauges and close the dialog. The manager's lastOpenFolder and
 * lastSendFolder are shared with every window and decide where the dialogs open.
 */
#include "conversations/ui/FPMFiles.h"

#include "common/ui/UMessageBoxes.h"
#include "conversations/CConversationManager.h"
#include "conversations/ui/FFileTransferRequest.h"
#include "conversations/ui/FPM.h"
#include "files/CFileTransfer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QToolButton>

namespace {
// Sets bar and cancel through the reference parameters. The cancel button's accessible name is
// built from the caption, so "Sending" gives "Cancel sending". The panel starts hidden until
// panelShown shows it.
QWidget *Panel(QWidget *parent, const char *name, const QString &caption, QProgressBar *&bar,
               QToolButton *&cancel, const char *cancelName) {
  auto *panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  auto *row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(caption, panel));
  bar = new QProgressBar(panel);
  bar->setAccessibleName(caption);
  bar->setTextVisible(true);
  row->addWidget(bar, 1);
  cancel = new QToolButton(panel);
  cancel->setObjectName(QLatin1String(cancelName));
  cancel->setText(QStringLiteral("Cancel"));
  cancel->setAccessibleName(QStringLiteral("Cancel ") + caption.toLower());
  row->addWidget(cancel);
  panel->setVisible(false);
  return panel;
}
} // namespace

TPMFiles::TPMFiles(TfrmPM &window, TConversationManager &manager, TConversation &conversation)
    : QObject(&window), window_(window), manager_(manager), conversation_(&conversation),
      files_(conversation.Files()) {
  pOutgoing = Panel(&window, "pOutgoing", QStringLiteral("Sending"), pbOutgoing, btnCancelOutgoing,
                    "btnCancelOutgoing");
  pbOutgoing->setObjectName(QStringLiteral("pbOutgoing"));
  pIncoming = Panel(&window, "pIncoming", QStringLiteral("Receiving"), pbIncoming,
                    btnCancelIncoming, "btnCancelIncoming");
  pbIncoming->setObjectName(QStringLiteral("pbIncoming"));
  // Re-enables Send File 2000 ms after btnSendFileClick disabled it; the button is checked first
  // because the window may not have one.
  tiSendFile = manager_.Clock().CreateOneShotTimer(kSendFileMs, [this] {
    if (window_.btnSendFile)
      window_.btnSendFile->setEnabled(true);
  });

  connect(btnCancelOutgoing, &QToolButton::clicked, this, [this] { btnCancelOutgoingClick(); });
  connect(btnCancelIncoming, &QToolButton::clicked, this, [this] { btnCancelIncomingClick(); });
  connect(&files_, &TFileTransfer::panelShown, this, [this](bool outgoing, bool shown) {
    (outgoing ? pOutgoing : pIncoming)->setVisible(shown);
  });
  // outgoing picks which panel's gauge is updated, and text becomes the gauge's label.
  connect(&files_, &TFileTransfer::progress, this,
          [this](bool outgoing, std::int64_t done, std::int64_t total, const QString &text) {
            QProgressBar *bar = outgoing ? pbOutgoing : pbIncoming;
            // The gauge counts in KiB so that sizes past 2 GiB fit its range.
            bar->setMaximum(int(std::max<std::int64_t>(1, total / 1024)));
            bar->setValue(int(done / 1024));
            bar->setFormat(text);
          });
  // dialog_ is a QPointer, so a dialog already closed and deleted is skipped.
  connect(&files_, &TFileTransfer::closeRequestDialog, this, [this] {
    if (dialog_)
      dialog_->Dismiss();
  });
  // The manager reports requests for every conversation; only this one's are taken. Once the
  // conversation is gone conversation_ is null and nothing matches.
  connect(&manager_, &TConversationManager::fileRequest, this,
          [this](TConversation *c, const QString &name, std::int64_t size) {
            if (c == conversation_)
              Request(name, size);
          });
}

// Closes a request dialog still open, so it does not stay on screen after this part of the window
// is gone.
TPMFiles::~TPMFiles() {
  if (dialog_)
    dialog_->Dismiss();
}

// The window's hook answers when set, so tests do not block; otherwise a modal Yes/No box asks.
bool TPMFiles::Ask(const QString &question) {
  return window_.AskYesNo ? window_.AskYesNo(question)
                          : ::AskYesNo(&window_, QStringLiteral("Kivora Messenger"), question);
}

void TPMFiles::Message(const QString &text) {
  if (window_.ShowMessage)
    window_.ShowMessage(text);
  else
    ShowInformationBox(&window_, QStringLiteral("Kivora Messenger"), text);
}

// An empty or vanished remembered folder falls back to the desktop folder, and a missing desktop
// falls back to the home folder.
QString TPMFiles::StartFolder(const QString &remembered) {
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
    return remembered;
  // A desktop folder that does not exist would be taken for a file name.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
    return desktop;
  return QDir::homePath();
}

// With the conversation gone the send is refused without a message. The privacy rule is checked
// before the transfer's own refusal, so only one reason shows.
bool TPMFiles::SendRefused() {
  if (!conversation_)
    return true;
  if (!manager_.AcceptsFiles(conversation_->Partner())) {
    Message(QStringLiteral(
        "Your privacy preferences prevent you from sending a file to this person. Add them to "
        "your contact list and/or modify your privacy preferences to allow file transfers with "
        "anyone."));
    return true;
  }
  if (const QString refusal = files_.SendRefusal(); !refusal.isEmpty()) {
    Message(refusal);
    return true;
  }
  return false;
}

// The button stays disabled for kSendFileMs even when the user cancels the dialog, since only
// tiSendFile enables it again.
void TPMFiles::btnSendFileClick() {
  if (SendRefused())
    return;
  window_.btnSendFile->setEnabled(false);
  tiSendFile->SetEnabled(true);
  const QString folder = StartFolder(manager_.lastOpenFolder);
  const QString path = ChooseFileToSend
                           ? ChooseFileToSend(folder)
                           : QFileDialog::getOpenFileName(&window_, QString(), folder,
                                                          QStringLiteral("All Files (*)"));
  if (path.isEmpty())
    return;
  // Remembers the chosen file's folder for the next Send File in any window.
  manager_.lastOpenFolder = QFileInfo(path).absolutePath();
  OfferPath(path);
}

void TPMFiles::OfferPath(const QString &path) {
  // A dropped file meets the same rules as one chosen with Send File; for a
  // chosen one a transfer may have begun while the dialog was open.
  if (SendRefused())
    return;
  if (!QFileInfo::exists(path)) {
    Message(QStringLiteral("File: \"") + path + QStringLiteral("\" does not exist."));
    return;
  }
  // The question shows only the file name, while Offer gets the full path.
  if (Ask(QStringLiteral("Are you sure you want to send file \"") + QFileInfo(path).fileName() +
          QStringLiteral("\" to ") + conversation_->Partner() + u'?'))
    files_.Offer(path);
}

// A second request replaces the first dialog; the transfer has already treated that one as
// rejected.
void TPMFiles::Request(const QString &name, std::int64_t size) {
  Q_UNUSED(size);
  if (dialog_)
    dialog_->Dismiss(); // already answered as rejected by the transfer
  dialog_ = new TfrmFileTransferRequest(conversation_->Partner(), name, &window_);
  dialog_->OnAnswer = [this](bool accepted) { Answered(accepted); };
  dialog_->show();
}

// Declining, cancelling the save dialog or refusing to overwrite all end in Reject, so the partner
// always gets an answer.
void TPMFiles::Answered(bool accepted) {
  if (!accepted) {
    files_.Reject();
    return;
  }
  // With lastSendFolder "/home/a/Downloads" and the incoming name "pic.png", the dialog proposes
  // "/home/a/Downloads/pic.png".
  const QString proposed =
      QDir(StartFolder(manager_.lastSendFolder)).filePath(files_.IncomingName());
  // DontConfirmOverwrite stops the dialog's own overwrite question, because the next step asks it.
  const QString path = ChooseSavePath
                           ? ChooseSavePath(proposed)
                           : QFileDialog::getSaveFileName(&window_, QString(), proposed,
                                                          QStringLiteral("All Files (*)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) {
    files_.Reject();
    return;
  }
  // An old file stays until the new one is complete: the transfer replaces it then.
  if (QFileInfo::exists(path) &&
      !Ask(QStringLiteral("That file already exists. Would you like to overwrite it?"))) {
    files_.Reject();
    return;
  }
  // The save folder is remembered only when the file is accepted.
  manager_.lastSendFolder = QFileInfo(path).absolutePath();
  files_.Accept(path);
}

// Does nothing when no transfer is active; the question names sending when a send is active, else
// receiving.
void TPMFiles::btnCancelOutgoingClick() {
  const bool sending = files_.SendActive();
  if (!sending && !files_.ReceiveActive())
    return;
  if (!Ask(sending ? QStringLiteral("Are you sure you want to cancel sending this file?")
                   : QStringLiteral("Are you sure you want to cancel receiving this file?")))
    return;
  files_.CancelOutgoing();
}

void TPMFiles::btnCancelIncomingClick() {
  if (!files_.ReceiveActive())
    return;
  if (Ask(QStringLiteral("Are you sure you want to cancel receiving file ") +
          files_.IncomingName() + u'?'))
    files_.CancelIncoming();
}

// Cancels without asking, and writes a system line with the file-transfer icon into the
// conversation.
void TPMFiles::CancelOfferLink() {
  if (!files_.SendActive())
    return;
  files_.CancelOutgoing();
  conversation_->SystemLine(QStringLiteral("File Transfer: Request cancelled."),
                            QStringLiteral("FileTransfer.png"));
}
