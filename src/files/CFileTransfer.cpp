/*
 * Runs one conversation's file transfer through a set of flags. sendActive_ and receiveActive_
 * mark a running transfer, sender_ marks an offer made by the user, offerAsked_ marks a partner's
 * offer still awaiting an answer, and accepted_ covers the time between Accept and ReceiveConnect.
 * Sending goes Offer, the OfferFile hook, SendConnect, then Connect. Receiving goes Offered,
 * Accept, ReceiveConnect, then Connect, and the client's login starts the data. The client's
 * progress callbacks feed Progress, which arms a one-shot timer, so UpdateGauge emits gauge texts
 * at most once per kUpdateMs. Completion, disconnect, cancel, failure and window closing all clear
 * the flags and stop the client.
 */
#include "files/CFileTransfer.h"

#include "files/UFileNames.h"

#include <QFileInfo>

namespace {
QString Esc(const QString &text) {
  return text.toHtmlEscaped();
}
} // namespace

// The result has two decimals: 1536 bytes gives "1.50 KB" and 3145728 gives "3.00 MB".
QString FileSizeText(std::int64_t bytes) {
  if (bytes < 1048576)
    return QString::number(double(bytes) / 1024, 'f', 2) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576, 'f', 2) + QStringLiteral(" MB");
}

QString TransferProgressText(std::int64_t done, std::int64_t total, std::int64_t moved) {
  // A zero or negative total shows 100%; 512 done of 2048 gives "25.00%". moved is labelled per
  // second because the gauge updates once per kUpdateMs.
  const double percent = total > 0 ? double(done) * 100 / double(total) : 100.0;
  return FileSizeText(done) + QStringLiteral(" / ") + FileSizeText(total) + u' ' +
         FileSizeText(moved) + QStringLiteral("/s - ") + QString::number(percent, 'f', 2) + u'%';
}

TFileTransfer::TFileTransfer(TClock &clock, QString partner,
                             TMarroFileClient::TSocketFactory sockets)
    : clock_(clock), partner_(std::move(partner)), sockets_(std::move(sockets)) {
  // These are one-shot timers; Progress re-arms them while data keeps coming.
  tiSendUpdate = clock_.CreateOneShotTimer(kUpdateMs, [this] { UpdateGauge(true); });
  tiReceivedUpdate = clock_.CreateOneShotTimer(kUpdateMs, [this] { UpdateGauge(false); });
}

TFileTransfer::~TFileTransfer() {
  // The disconnect handler touches this object's flags and emits its signals, so it is cleared
  // before the members are torn down.
  if (client_)
    client_->OnFileDisconnect = nullptr;
}

// Sending is checked first, so only one reason is ever returned.
QString TFileTransfer::SendRefusal() const {
  if (sendActive_)
    return QStringLiteral("You are already in the process of transmitting a file. Please wait "
                          "until that completes or cancel to send another file.");
  if (receiveActive_)
    return QStringLiteral("You are already in the process of receiving a file. Please wait until "
                          "that completes or cancel to send a file yourself.");
  return {};
}

bool TFileTransfer::Offer(const QString &path) {
  const QFileInfo info(path);
  // The offer is refused when the path is not a regular file or another transfer is running.
  if (!info.isFile() || !SendRefusal().isEmpty())
    return false;
  sender_ = true;
  sendActive_ = true;
  outPath_ = info.absoluteFilePath();
  outName_ = info.fileName();
  outSize_ = info.size();
  // The outgoing gauge is reset so that the first progress report shows the panel again.
  out_ = {};
  Line(QStringLiteral("Attempting to send file: ") + Esc(outName_) + QStringLiteral(". Size: ") +
       FileSizeText(outSize_) +
       QStringLiteral(".. <a href=\"aftcancel\" class=\"hlink\">Cancel</a>"));
  // userCancelled_ is reset so that a rejection of this new offer is reported.
  userCancelled_ = false;
  if (OfferFile)
    OfferFile(partner_, outName_, outSize_);
  return true;
}

bool TFileTransfer::Offered(const QString &name, std::int64_t size) {
  // The alert sounds before any check, so even an offer that is refused plays it.
  emit alert(kAlertIncoming);
  // A new offer while one still awaits an answer closes the open dialog and rejects the first
  // offer, with its line.
  if (offerAsked_) {
    emit closeRequestDialog();
    Reject(); // a second offer answers the first as rejected
  }
  const QString safe = SafeReceivedName(name);
  // A negative size or a name that sanitises to empty is refused at once.
  if (size < 0 || safe.isEmpty()) {
    if (RejectFile)
      RejectFile(partner_);
    Line(QStringLiteral("File Transfer: Rejected a file offer from ") + Esc(partner_) +
         QStringLiteral(" whose name or size cannot be used."));
    return false;
  }
  // While busy, the offer is refused without any line.
  if (sendActive_ || receiveActive_) {
    if (RejectFile)
      RejectFile(partner_);
    return false;
  }
  Line(Esc(partner_) + QStringLiteral(" is attempting to send you the following file: ") +
       Esc(safe) + QStringLiteral(". Size: ") + FileSizeText(size) + QStringLiteral(".."));
  inName_ = safe;
  inSize_ = size;
  accepted_ = false;
  offerAsked_ = true;
  return true;
}

void TFileTransfer::Accept(const QString &savePath) {
  if (!offerAsked_)
    return;
  // The pending offer turns into an active receive. accepted_ marks the wait for ReceiveConnect,
  // and inName_ takes the name of the file the user chose.
  offerAsked_ = false;
  sender_ = false;
  accepted_ = true;
  receiveActive_ = true;
  inPath_ = savePath;
  inName_ = QFileInfo(savePath).fileName();
  in_ = {};
  Line(QStringLiteral("File Transfer: Incoming file accepted ") + Esc(inName_) +
       QStringLiteral(".."));
  if (AcceptFile)
    AcceptFile(partner_);
}

void TFileTransfer::Reject() {
  // Only a pending offer can be rejected; otherwise nothing happens.
  if (!offerAsked_)
    return;
  offerAsked_ = false;
  if (RejectFile)
    RejectFile(partner_);
  Line(QStringLiteral("File Transfer: You rejected file ") + Esc(inName_) + u'.');
}

void TFileTransfer::Rejected() {
  // Only a running offer of the user's own is affected. The line is suppressed when the user had
  // cancelled it.
  if (!sender_ || !sendActive_)
    return;
  if (!userCancelled_)
    Line(QStringLiteral("This user rejected your file transfer request."));
  sendActive_ = false;
}

void TFileTransfer::Cancelled() {
  // When nothing is pending or running, nothing happens: no line and no alert.
  if (!sendActive_ && !receiveActive_ && !offerAsked_)
    return;
  offerAsked_ = false;
  CancelSteps();
}

void TFileTransfer::Failed(bool offline) {
  if (!sendActive_ && !receiveActive_)
    return;
  // Only an offline failure shows a line and plays the alert; any other failure just ends the
  // transfer silently.
  if (offline) {
    Line(QStringLiteral("File transfer failed. Reason: User is offline."));
    emit alert(kAlertFail);
  }
  sendActive_ = receiveActive_ = false;
  if (client_)
    client_->Stop();
}

void TFileTransfer::SendConnect(const QString &host, const QString &port) {
  if (!sender_ || !sendActive_)
    return; // no offer of this window is waiting
  Line(QStringLiteral("File Transfer: Establishing send connection.."));
  Connect(TFileDirection::Sending, host, port);
}

void TFileTransfer::ReceiveConnect(const QString &host, const QString &port) {
  if (!accepted_ || !receiveActive_)
    return; // the user accepted nothing
  // accepted_ is cleared so that a repeated ReceiveConnect is ignored.
  accepted_ = false;
  Line(QStringLiteral("File Transfer: Establishing receive connection.."));
  Connect(TFileDirection::Receiving, host, port);
}

void TFileTransfer::Connect(TFileDirection direction, const QString &host, const QString &port) {
  // The old client's disconnect handler is removed before it is stopped, so its end cannot clear
  // the flags or hide the panels of the new transfer.
  if (client_) {
    client_->OnFileDisconnect = nullptr;
    client_->Stop();
  }
  client_ = std::make_unique<TMarroFileClient>(sockets_);
  TMarroFileClient &c = *client_;
  c.OnFileConnect = [this] { Line(QStringLiteral("File Transfer: Connected.")); };
  c.OnFileDisconnect = [this] {
    Line(QStringLiteral("File Transfer: Disconnected."));
    sendActive_ = receiveActive_ = false;
    HidePanel(true);
    HidePanel(false);
  };
  c.OnFileLoggedIn = [this] {
    Line(QStringLiteral("File Transfer: Logged In."));
    // Only the receiver starts on login; the sender waits for OnFileGo.
    if (client_->Direction() == TFileDirection::Receiving)
      client_->StartReceiving(partner_);
  };
  c.OnFileWrongPassword = [this] {
    Line(QStringLiteral("File Transfer: Wrong Password."));
    CancelSteps();
  };
  c.OnFileLoggedInElsewhere = [this] {
    Line(QStringLiteral("File Transfer: Logged In Elsewhere."));
    CancelSteps();
  };
  c.OnFileError = [this](bool) {
    Line(QStringLiteral("File Transfer: An error occurred."));
    CancelSteps();
  };
  c.OnFileGo = [this](const QString &) {
    Line(QStringLiteral("File Transfer: Establishing data stream.."));
    client_->StartSending();
  };
  c.OnReceiveProgress = [this](std::int64_t size, std::int64_t done) {
    Progress(false, size, done);
  };
  c.OnSendProgress = [this](std::int64_t size, std::int64_t done) { Progress(true, size, done); };
  c.OnReceiveComplete = [this] {
    Line(QStringLiteral("File Transfer: Receive completed successfully."));
    receiveActive_ = false;
    HidePanel(false);
    client_->Stop();
  };
  c.OnSendComplete = [this] {
    Line(QStringLiteral("File Transfer: Send completed successfully."));
    sendActive_ = false;
    HidePanel(true);
    client_->Stop();
  };
  const bool sending = direction == TFileDirection::Sending;
  // Unset hooks give empty strings, and the path and size come from the side that matches the
  // direction.
  c.Connect({OwnName ? OwnName() : QString(), Password ? Password() : QString(), direction,
             partner_, sending ? outPath_ : inPath_, sending ? outSize_ : inSize_, host, port});
}

void TFileTransfer::CancelSteps() {
  // The client is cancelled before the flags are cleared, and it is stopped only after the line
  // and signals have been emitted.
  if (client_)
    client_->Cancel();
  sendActive_ = receiveActive_ = false;
  accepted_ = false;
  Line(QStringLiteral("File Transfer: Request cancelled."));
  emit alert(kAlertFail);
  emit closeRequestDialog();
  if (client_)
    client_->Stop();
}

void TFileTransfer::CancelOnBothEnds() {
  if (client_)
    client_->Cancel();
  if (CancelFile)
    CancelFile(partner_);
  if (client_)
    client_->Stop();
}

void TFileTransfer::CancelOutgoing() {
  userCancelled_ = true;
  // Both directions are cleared before the cancel is sent on both ends.
  sendActive_ = receiveActive_ = false;
  CancelOnBothEnds();
}

void TFileTransfer::CancelIncoming() {
  if (!receiveActive_)
    return;
  CancelOnBothEnds();
  receiveActive_ = false; // the disconnect may not come when no client ran yet
  accepted_ = false;
}

void TFileTransfer::WindowClosing() {
  // A pending offer is rejected and a running transfer is cancelled on both ends. The disconnect
  // handler is then removed so that stopping the client emits nothing to the closing window.
  if (offerAsked_) {
    offerAsked_ = false;
    if (RejectFile)
      RejectFile(partner_);
  }
  if (sendActive_ || receiveActive_) {
    if (client_)
      client_->Cancel();
    if (CancelFile)
      CancelFile(partner_);
  }
  sendActive_ = receiveActive_ = accepted_ = false;
  if (client_) {
    client_->OnFileDisconnect = nullptr;
    client_->Stop();
  }
}

void TFileTransfer::Progress(bool outgoing, std::int64_t total, std::int64_t done) {
  TGauge &g = outgoing ? out_ : in_;
  // The first report shows the panel at "0.00%" and fixes the total; later reports update only
  // done.
  if (!g.shown) {
    g.shown = true;
    g.total = total;
    g.lastShown = 0;
    emit panelShown(outgoing, true);
    emit progress(outgoing, 0, total, QStringLiteral("0.00%"));
  }
  g.done = done;
  // The timer is armed only when it is idle, so frequent reports do not postpone the next update.
  TTimer &timer = outgoing ? *tiSendUpdate : *tiReceivedUpdate;
  if (!timer.Enabled())
    timer.SetEnabled(true);
}

void TFileTransfer::UpdateGauge(bool outgoing) {
  TGauge &g = outgoing ? out_ : in_;
  if (!g.shown)
    return;
  // moved is the bytes since the last update: 350000 done after 100000 shown gives 250000, shown
  // as "244.14 KB/s".
  emit progress(outgoing, g.done, g.total,
                TransferProgressText(g.done, g.total, g.done - g.lastShown));
  g.lastShown = g.done;
}

void TFileTransfer::HidePanel(bool outgoing) {
  TGauge &g = outgoing ? out_ : in_;
  (outgoing ? tiSendUpdate : tiReceivedUpdate)->SetEnabled(false);
  if (g.shown) {
    g.shown = false;
    emit panelShown(outgoing, false);
  }
}
