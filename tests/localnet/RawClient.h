#pragma once
// A client that speaks raw frames to the local network, for server tests: it
// greets, takes the session key, signs in and collects decoded messages.

#include "CLocalNet.h"
#include "common/UText.h"
#include "protocol/UFrame.h"
#include "support/CVirtualClock.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

struct TMessage {
  std::uint8_t opcode = 0;
  QStringList fields;
};

class TRawClient {
public:
  bool Connect(quint16 port) {
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Read(); });
    return QTest::qWaitFor([this] { return Connected(); }, 3000);
  }
  void SendRaw(const QByteArray &bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  void Send(std::uint8_t opcode, const QStringList &fields, TPayloadMode mode = TPayloadMode::Raw) {
    SendRaw(*BuildFrame(opcode, JoinFields(fields), key_, mode));
  }
  bool Handshake() {
    SendRaw(*BuildFrame(0x80, {}, {}, TPayloadMode::Text));
    return QTest::qWaitFor([this] { return !key_.isEmpty(); }, 3000);
  }
  // Greets and signs in; true when the server accepted.
  bool SignIn(std::uint8_t opcode, std::uint8_t acceptedOpcode, const QString &name,
              const QString &password, const QStringList &more = {}) {
    if (!Handshake())
      return false;
    Send(opcode, QStringList{name, password} + more, TPayloadMode::Text);
    (void)QTest::qWaitFor([&] { return Count(acceptedOpcode) > 0 || refused_ || !Connected(); },
                          3000);
    return Count(acceptedOpcode) > 0;
  }
  bool ChatSignIn(const QString &name, const QString &password, bool visible = true) {
    return SignIn(0xBF, 0x10, name, password,
                  {QString(), QStringLiteral("Msgr 1.0.0.1"), QStringLiteral("tag"),
                   visible ? QStringLiteral("VISIBLE") : QStringLiteral("INVISIBLE")});
  }
  bool ContactSignIn(const QString &name, const QString &password) {
    return SignIn(0xBA, 0xBA, name, password);
  }
  // The first message with this opcode not yet taken, waiting for it.
  std::optional<TMessage> WaitFor(std::uint8_t opcode, int ms = 3000) {
    std::optional<TMessage> found;
    (void)QTest::qWaitFor(
        [&] {
          for (qsizetype i = taken_; i < messages_.size(); ++i)
            if (messages_[i].opcode == opcode) {
              found = messages_[i];
              taken_ = i + 1;
              return true;
            }
          return false;
        },
        ms);
    return found;
  }
  // Lets the event loop run and reports whether a message of this opcode came.
  bool Got(std::uint8_t opcode, int ms = 200) {
    QTest::qWait(ms);
    for (const TMessage &m : messages_)
      if (m.opcode == opcode)
        return true;
    return false;
  }
  int Count(std::uint8_t opcode) const {
    int n = 0;
    for (const TMessage &m : messages_)
      n += m.opcode == opcode ? 1 : 0;
    return n;
  }
  bool Refused() const { return refused_; }
  // From now on only counts the bytes that come (reading as fast as they come
  // costs next to nothing), or stops reading altogether.
  void CountOnly() { countOnly_ = true; }
  void StopReading() {
    QObject::disconnect(&socket_, &QTcpSocket::readyRead, nullptr, nullptr);
    socket_.setReadBufferSize(1);
  }
  // Waits up to ms for bytes and reads them (for a client on a thread of its own).
  void Pump(int ms) {
    if (socket_.waitForReadyRead(ms))
      Read();
  }
  qint64 BytesRead() const { return bytesRead_; }
  bool WaitClosed(int ms = 3000) {
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                           ms);
  }
  bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  const QByteArray &SessionKey() const { return key_; }
  const QByteArray &AllBytes() const { return all_; }
  const QList<TMessage> &Messages() const { return messages_; }
  void Clear() {
    messages_.clear();
    taken_ = 0;
  }

private:
  void Read() {
    if (countOnly_) {
      bytesRead_ += socket_.skip(socket_.bytesAvailable());
      return;
    }
    const QByteArray chunk = socket_.readAll();
    bytesRead_ += chunk.size();
    all_ += chunk;
    if (IsRefusalChunk(chunk)) {
      refused_ = true;
      return;
    }
    buffer_.AppendReceived(chunk);
    while (auto frame = buffer_.ExtractFrame()) {
      const auto opcode = static_cast<std::uint8_t>((*frame)[8]);
      const QByteArrayView payload = QByteArrayView(*frame).sliced(9);
      if (key_.isEmpty() && opcode == 0x80) {
        key_ = ToWire(SplitFields(payload, {}, TPayloadMode::Text).value(0));
        continue;
      }
      messages_.append({opcode, SplitFields(payload, key_, TPayloadMode::Raw)});
    }
  }

  QTcpSocket socket_;
  TFrameBuffer buffer_;
  QByteArray key_;
  QByteArray all_;
  QList<TMessage> messages_;
  qsizetype taken_ = 0;
  qint64 bytesRead_ = 0;
  bool refused_ = false;
  bool countOnly_ = false;
};

// The body of a web reply as the server wrote it (TLocalNetFixture's Raw and
// Get).
inline QByteArray ReplyBody(const QByteArray &reply) {
  return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// A network on ephemeral loopback ports over a fresh data folder with alice,
// bob, carol and the demo account Kivi.
class TLocalNetFixture {
public:
  TLocalNetFixture() {
    WriteAccounts();
    options.dataDir = dir.path();
    options.webPort = options.chatPort = options.contactPort = 0;
    options.demoPostIntervalMs = 0;
    options.demoReplyDelayMs = 20;
    Start();
  }
  void WriteAccounts() {
    QFile file(dir.filePath(QStringLiteral("accounts.ini")));
    file.open(QIODevice::WriteOnly);
    file.write("[alice]\nPassword=alice-pw\nLevel=3\nProfile=101\nPicture=alice.png\n"
               "[bob]\nPassword=bob-pw\nLevel=5\n"
               "[carol]\nPassword=carol-pw\nKind=GUEST\n"
               "[Kivi]\nBot=1\nLevel=4\nStatus=Here to help\n");
    file.close();
    QDir(dir.path()).mkpath(QStringLiteral("pictures"));
    QFile picture(dir.filePath(QStringLiteral("pictures/alice.png")));
    picture.open(QIODevice::WriteOnly);
    picture.write("\x89PNG fake picture bytes");
  }
  // Starts the network with the options below (tests may change them first).
  void Start(TConnectionLimits limits = {}) {
    options.limits = limits;
    net =
        clock ? std::make_unique<TLocalNet>(options, *clock) : std::make_unique<TLocalNet>(options);
    QString error;
    started = net->Start(&error);
  }
  void Restart(TConnectionLimits limits = {}) {
    net.reset();
    Start(limits);
  }
  // Starts again on a virtual clock: the network's timers move only when the
  // test advances it, while the sockets stay real.
  TVirtualClock &UseVirtualClock(TConnectionLimits limits = {}) {
    net.reset();
    clock = std::make_unique<TVirtualClock>();
    Start(limits);
    return *clock;
  }
  std::unique_ptr<TRawClient> Chat(const QString &name, const QString &password,
                                   bool visible = true) {
    auto client = std::make_unique<TRawClient>();
    if (!client->Connect(net->ChatPort()) || !client->ChatSignIn(name, password, visible))
      return nullptr;
    return client;
  }
  std::unique_ptr<TRawClient> Contact(const QString &name, const QString &password) {
    auto client = std::make_unique<TRawClient>();
    if (!client->Connect(net->ContactPort()) || !client->ContactSignIn(name, password))
      return nullptr;
    return client;
  }
  // One request on the web server, as written; the whole reply as the server
  // wrote it.
  QByteArray Raw(const QByteArray &request) {
    QTcpSocket socket;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), net->WebPort());
    socket.write(request);
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                          5000);
    return reply + socket.readAll();
  }
  // One GET on the web server.
  QByteArray Get(const QByteArray &target) {
    return Raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }
  static QByteArray Sha1Hex(const QByteArray &text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
  }

  QTemporaryDir dir;
  TLocalNetOptions options;
  std::unique_ptr<TVirtualClock> clock; // outlives the network
  std::unique_ptr<TLocalNet> net;
  bool started = false;
};
