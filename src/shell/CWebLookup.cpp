/*
 * Runs one query at a time over one socket. Start stores the request and connects, the connect
 * handler sends the request, the data handler gathers the answer, and the close hands it to
 * OnAnswer once. active_ says whether an answer is still wanted.
 */
#include "shell/CWebLookup.h"

#include "shell/UServerLookup.h"

TWebLookup::TWebLookup(std::unique_ptr<TClientSocket> socket) : socket_(std::move(socket)) {
  socket_->OnConnected = [this](int error) {
    // The request goes only after a successful connect, and only while the query has not been
    // cancelled.
    if (error == 0 && active_)
      socket_->Send(request_);
  };
  socket_->OnDataAvailable = [this] {
    buffer_ += socket_->Read();
    // The buffer is emptied before the abort, so the close that follows hands over an empty
    // answer.
    if (buffer_.size() > kMaxLookupAnswerBytes) {
      buffer_.clear(); // an answer this long is no address: unusable
      socket_->Abort();
    }
  };
  socket_->OnClosed = [this] { Closed(); };
}

void TWebLookup::Start(const QString &host, quint16 port, QByteArray request) {
  // A query still running is cancelled first, so its answer is never handed over.
  Cancel();
  host_ = host;
  request_ = std::move(request);
  buffer_.clear();
  active_ = true;
  socket_->SetAddress(host);
  socket_->SetPort(QString::number(port));
  socket_->Connect();
}

void TWebLookup::Cancel() {
  if (!active_)
    return;
  // active_ is cleared before the close, so Closed ignores the close that follows.
  active_ = false;
  socket_->Close();
}

void TWebLookup::Abort() {
  // active_ stays set, so the close that follows still hands over whatever arrived.
  socket_->Abort();
}

void TWebLookup::Closed() {
  if (!active_)
    return; // cancelled: the answer is no longer wanted
  active_ = false;
  // The buffer is emptied as it is taken, so a later close cannot hand the same answer over twice.
  const QByteArray answer = std::exchange(buffer_, {});
  if (OnAnswer)
    OnAnswer(answer);
}
