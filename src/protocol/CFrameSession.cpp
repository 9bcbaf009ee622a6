#include "protocol/CFrameSession.h"

#include "common/UText.h"

TFrameSession::TFrameSession(TClock &clock, std::unique_ptr<TClientSocket> socket)
    : clock_(clock), socket_(socket ? std::move(socket) : CreateTcpSocket()) {
  keepAlive_ = clock_.CreateTimer(kKeepAliveMs, [this] { KeepAlive(); });
  signInTimeout_ = clock_.CreateTimer(kSignInTimeoutMs, [this] {
    // Neither an acceptance nor the end of the connection came in time.
    signInTimeout_->SetEnabled(false);
    CloseConnection();
  });
  socket_->OnConnected = [this](int error) { SocketConnected(error); };
  socket_->OnDataAvailable = [this] { DataAvailable(); };
  socket_->OnClosed = [this] { ConnectionEnded(); };
  socket_->OnError = [this](int) { ConnectionEnded(); };
  receiver_.Dispatcher().SetHandler(Opcode::KeyReply,
                                    [this](QByteArrayView payload) { KeyReplyReceived(payload); });
}

TFrameSession::~TFrameSession() {
  socket_->Unhook();
}

void TFrameSession::OpenConnection(const QString &host, const QString &port) {
  // A connection still open or closing (a Logout whose close has not been
  // reported yet) is replaced: the socket drops it without a word, so its end
  // is raised here, and the new connection starts from the default key string
  // in text mode with an empty buffer, whatever the old one left behind.
  if (connected_ || connecting_) {
    EndConnection(false);
    if (connected_ || connecting_)
      return; // the receiver opened a connection of its own meanwhile
  }
  ResetConnectionState();
  connecting_ = true;
  socket_->SetAddress(host);
  socket_->SetPort(port);
  socket_->Connect();
}

void TFrameSession::Logout() {
  loggedOut_ = true;
  CloseConnection();
}

void TFrameSession::CloseConnection() {
  // Nothing more of this connection is read: not the rest of the chunk being
  // handled, nor what arrives before the socket reports the close.
  closing_ = true;
  receiver_.Buffer().Clear();
  socket_->Close();
}

bool TFrameSession::IsConnected() const {
  return socket_->IsConnected();
}

void TFrameSession::ClearEndFlags() {
  loggedOut_ = false;
  refused_ = false;
}

void TFrameSession::Send(std::uint8_t opcode, QByteArrayView plainPayload, bool forceTextMode) {
  if (!IsConnected())
    return;
  const auto frame =
      BuildFrame(opcode, plainPayload, sessionKey_, forceTextMode ? TPayloadMode::Text : mode_);
  if (!frame)
    return; // cannot be framed: longer than the length field allows
  socket_->Send(*frame);
  receiver_.Counters().sent += static_cast<std::uint64_t>(frame->size());
}

void TFrameSession::SendFields(std::uint8_t opcode, const QStringList &fields, bool forceTextMode) {
  Send(opcode, JoinFields(fields), forceTextMode);
}

void TFrameSession::Handle(std::uint8_t opcode, int minFields, TFieldsHandler handler) {
  Register(opcode, minFields, false, std::move(handler));
}

void TFrameSession::HandleExactly(std::uint8_t opcode, int fieldCount, TFieldsHandler handler) {
  Register(opcode, fieldCount, true, std::move(handler));
}

void TFrameSession::Register(std::uint8_t opcode, int count, bool exact, TFieldsHandler handler) {
  receiver_.Dispatcher().SetHandler(
      opcode, [this, count, exact, handler = std::move(handler)](QByteArrayView payload) {
        const QStringList fields = SplitFields(payload, sessionKey_, mode_);
        if (exact ? fields.size() == count : fields.size() >= count)
          handler(fields);
      });
}

void TFrameSession::SocketConnected(int error) {
  if (error != 0)
    return; // the closed notification follows and ends the attempt
  connecting_ = false;
  connected_ = true;
  receiver_.Counters().Reset();
  if (OnConnected)
    OnConnected();
  if (!connected_)
    return; // the receiver ended the connection already
  signInTimeout_->Restart();
  ClearEndFlags();
  keepAlive_->Restart();
  mode_ = TPayloadMode::Text;
  SendHello();
}

void TFrameSession::DataAvailable() {
  const QByteArray chunk = socket_->Read();
  if (chunk.isEmpty() || !connected_ || closing_)
    return;
  if (receiver_.ReceiveChunk(chunk)) {
    if (OnLoginRefused)
      OnLoginRefused();
    refused_ = true;
  }
}

void TFrameSession::ConnectionEnded() {
  // A failure may be reported as an error and then as a close: end once.
  if (!connected_ && !connecting_)
    return;
  EndConnection(true);
}

void TFrameSession::EndConnection(bool mayReconnect) {
  connected_ = false;
  connecting_ = false;
  keepAlive_->SetEnabled(false);
  signInTimeout_->SetEnabled(false);
  ResetConnectionState();
  if (OnDisconnected)
    OnDisconnected();
  if (mayReconnect && !EndExpected() && OnReconnectWanted)
    OnReconnectWanted();
}

void TFrameSession::ResetConnectionState() {
  closing_ = false;
  receiver_.Buffer().Clear();
  sessionKey_.clear();
  mode_ = TPayloadMode::Text;
}

void TFrameSession::KeyReplyReceived(QByteArrayView payload) {
  const QStringList fields = SplitFields(payload, sessionKey_, mode_);
  if (fields.isEmpty())
    return; // stays in text mode without a key; the sign-in time-out ends it
  sessionKey_ = ToWire(fields[0]);
  mode_ = TPayloadMode::Raw;
  SendSignIn();
}
