#pragma once
// The mechanics that the chat and contact server connections share: the socket,
// the receive buffer and byte counters, the key and mode of the connection, the
// hello and key reply, the plain refusal "NO", the keep-alive and sign-in
// time-out timers, and the end of a connection with the decision whether the
// owner should reconnect. Each connection adds its sign-in and its messages.

#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/UFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace Opcode {
inline constexpr std::uint8_t Hello = 0x80;
inline constexpr std::uint8_t KeyReply = 0x80;
inline constexpr std::uint8_t KeepAlive = 0x30;
} // namespace Opcode

class TFrameSession {
public:
  static constexpr int kKeepAliveMs = 60000;
  static constexpr int kSignInTimeoutMs = 8000;

  // Without a socket, a TCP socket is made; the clock must outlive the session.
  explicit TFrameSession(TClock &clock, std::unique_ptr<TClientSocket> socket = nullptr);
  virtual ~TFrameSession();
  TFrameSession(const TFrameSession &) = delete;
  TFrameSession &operator=(const TFrameSession &) = delete;

  // Sets the logged-out flag and closes the socket: OnDisconnected follows, and
  // no OnReconnectWanted.
  void Logout();
  // True while the socket is connected; every send is skipped otherwise.
  bool IsConnected() const;
  // Frames the plain payload with the session key (the default key string while
  // there is none) and the connection's mode, or text mode when forced, and
  // sends it when connected, counting its bytes. Dropped otherwise.
  void Send(std::uint8_t opcode, QByteArrayView plainPayload, bool forceTextMode = false);
  void SendFields(std::uint8_t opcode, const QStringList &fields, bool forceTextMode = false);

  void SendHello() { Send(Opcode::Hello, {}); }
  void KeepAlive() { Send(Opcode::KeepAlive, {}); }

  // Raw bytes on the wire of the current (or last) connection.
  std::uint64_t BytesReceived() const { return receiver_.Counters().received; }
  std::uint64_t BytesSent() const { return receiver_.Counters().sent; }
  TPayloadMode Mode() const { return mode_; }
  bool HasSessionKey() const { return !sessionKey_.isEmpty(); }
  bool IsLoggedOut() const { return loggedOut_; }
  bool IsRefused() const { return refused_; }

  // The shapes of the events both connections raise.
  using TSignal = std::function<void()>;
  using TNameEvent = std::function<void(const QString &name)>;
  using TPairEvent = std::function<void(const QString &, const QString &)>;
  using TTripleEvent = std::function<void(const QString &, const QString &, const QString &)>;
  using TLinesEvent = std::function<void(const QStringList &lines)>;

  std::function<void()> OnConnected;
  std::function<void()> OnDisconnected;
  std::function<void()> OnLoginRefused;
  std::function<void()> OnReconnectWanted;

protected:
  // Raises an event when it is bound; an unbound event is skipped.
  template <typename Event, typename... Args>
  static void Raise(const Event &event, Args &&...args) {
    if (event)
      event(std::forward<Args>(args)...);
  }
  // Starts connecting to host and port (decimal text). A connection still open
  // or closing is replaced: OnDisconnected is raised for it (no
  // OnReconnectWanted), and the new one starts afresh.
  void OpenConnection(const QString &host, const QString &port);
  void StopSignInTimeout() { signInTimeout_->SetEnabled(false); }
  TClock &Clock() { return clock_; }

  // Registers the handler of a server message. The payload is deciphered with
  // the connection's key and mode and cut into fields; a message with fewer
  // fields than minFields (or another count than exactly, when exact) is
  // dropped without effect.
  using TFieldsHandler = std::function<void(const QStringList &fields)>;
  void Handle(std::uint8_t opcode, int minFields, TFieldsHandler handler);
  void HandleExactly(std::uint8_t opcode, int fieldCount, TFieldsHandler handler);

  // Sends the sign-in of this connection, right after the session key arrived.
  virtual void SendSignIn() = 0;
  // True when the end of the connection was expected (signed out, refused, and
  // whatever the derived connection adds): no OnReconnectWanted then.
  virtual bool EndExpected() const { return loggedOut_ || refused_; }
  // Clears the flags behind EndExpected, at each Login and each connection.
  virtual void ClearEndFlags();

private:
  void Register(std::uint8_t opcode, int count, bool exact, TFieldsHandler handler);
  void SocketConnected(int error);
  void DataAvailable();
  void ConnectionEnded();
  // Ends the current connection: timers stopped, state reset, OnDisconnected
  // and, when allowed and the end was not expected, OnReconnectWanted.
  void EndConnection(bool mayReconnect);
  // What every connection starts from: no session key (the default key string
  // applies), text mode, an empty receive buffer.
  void ResetConnectionState();
  void KeyReplyReceived(QByteArrayView payload);
  // Closes the socket from this side; OnDisconnected follows when it reports
  // the close.
  void CloseConnection();

  TClock &clock_;
  std::unique_ptr<TTimer> keepAlive_;
  std::unique_ptr<TTimer> signInTimeout_;
  std::unique_ptr<TClientSocket> socket_;
  QByteArray sessionKey_;
  TFrameReceiver receiver_;
  TPayloadMode mode_ = TPayloadMode::Text;
  bool loggedOut_ = false;
  bool refused_ = false;
  bool connected_ = false;
  bool connecting_ = false;
  bool closing_ = false; // closed from this side, the close not reported yet
};
