#pragma once
// The session against kivora-localnet in this process, on the virtual clock,
// without a window. Sockets are real loopback sockets; the test lets their
// events run (Pump) and moves the session's timers by advancing the clock.

#include "CLocalNet.h"
#include "platform/CSocket.h"
#include "protocol/CAccounts.h"
#include "settings/UProgramFolder.h"
#include "shell/CRoomLink.h"
#include "shell/CSessionSupervisor.h"
#include "support/CVirtualClock.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A socket that passes everything to a real one and remembers where it was
// asked to connect, so a test can count lookups and drop a connection.
class TRecordingSocket : public TClientSocket {
public:
  explicit TRecordingSocket(std::unique_ptr<TClientSocket> inner) : inner_(std::move(inner)) {
    inner_->OnConnected = [this](int e) {
      if (OnConnected)
        OnConnected(e);
    };
    inner_->OnDataAvailable = [this] {
      if (OnDataAvailable)
        OnDataAvailable();
    };
    inner_->OnClosed = [this] {
      if (OnClosed)
        OnClosed();
    };
    inner_->OnError = [this](int e) {
      if (OnError)
        OnError(e);
    };
  }
  void SetAddress(const QString &host) override { host_ = host, inner_->SetAddress(host); }
  void SetPort(const QString &port) override { port_ = port, inner_->SetPort(port); }
  void Connect() override {
    connects.append(host_ + u':' + port_);
    inner_->Connect();
  }
  void Send(QByteArrayView bytes) override { inner_->Send(bytes); }
  QByteArray Read() override { return inner_->Read(); }
  void Close() override { inner_->Close(); }
  void Abort() override { inner_->Abort(); }
  bool IsConnected() const override { return inner_->IsConnected(); }
  QString PeerAddress() const override { return inner_->PeerAddress(); }

  QStringList connects; // "host:port" of every connect, in order

private:
  std::unique_ptr<TClientSocket> inner_;
  QString host_, port_;
};

// The room window as the session sees it.
class TFakeRoom : public TRoomLink {
public:
  bool Showing() const override { return showing; }
  QString RoomName() const override { return roomName; }
  void ShowInformation(const QString &text, const QString &icon) override {
    information.append(text);
    icons.append(icon);
  }
  void EndVoiceSession() override { ++voiceEnds; }
  void EndCamSession() override { ++camEnds; }
  bool VoicePanelVisible() const override { return voicePanel; }
  bool SpeakersMuted() const override { return muted; }
  void SetSpeakersMuted(bool on) override { muted = on; }

  bool showing = false;
  QString roomName;
  QStringList information;
  QStringList icons; // the picture of each information line
  int voiceEnds = 0, camEnds = 0;
  bool voicePanel = false, muted = false;
};

// A web server that gives every request the same answer (or none at all,
// keeping the connection open).
class TCannedWebServer {
public:
  explicit TCannedWebServer(QByteArray answer, bool silent = false)
      : answer_(std::move(answer)), silent_(silent) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->readAll();
          if (silent_)
            return;
          s->write(answer_);
          s->disconnectFromHost();
        });
      }
    });
  }
  THostPort Address() const { return {QStringLiteral("127.0.0.1"), server_.serverPort()}; }

private:
  QTcpServer server_;
  QByteArray answer_;
  bool silent_;
};

// A port where nothing listens.
inline THostPort ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return {QStringLiteral("127.0.0.1"), probe.serverPort()};
}

// Another person's session on the same kivora-localnet: every server address
// points at it, idle time is none and nothing is asked of the user.
inline std::unique_ptr<TSessionSupervisor> LocalNetSession(TVirtualClock &clock, TLocalNet &net) {
  auto session = std::make_unique<TSessionSupervisor>(clock);
  session->OwnStatus().IdleMilliseconds = [] { return std::int64_t(0); };
  session->OwnStatus().AskSteamUserID = [] { return std::nullopt; };
  session->Load();
  const THostPort web{QStringLiteral("127.0.0.1"), net.WebPort()};
  TNetworkSettings &n = session->Settings().network;
  n.locatorPrimary = n.locatorAlternate = n.gatekeeperPrimary = n.gatekeeperAlternate =
      n.webServer = web;
  n.fallbackChatServer = {QStringLiteral("127.0.0.1"), net.ChatPort()};
  return session;
}

inline bool Pump(const std::function<bool()> &done, int ms = 5000) {
  return QTest::qWaitFor(done, ms);
}

class SessionTest : public ::testing::Test {
protected:
  // The order in which the session asks for its sockets.
  enum { ChatSocket, ContactSocket, RpcContacts, RpcHelp, Locator, Gatekeeper1, Gatekeeper2 };

  void SetUp() override {
    SetProgramFolder(programDir.path());
    ASSERT_TRUE(netDir.isValid());
    QFile file(netDir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[alice]\nPassword=alice-pw\nLevel=3\n[bob]\nPassword=bob-pw\n"
               "[Kivi]\nBot=1\nLevel=4\nStatus=Here to help\n");
    file.close();
    StartNet();
  }

  void StartNet() {
    TLocalNetOptions options;
    options.dataDir = netDir.path();
    options.webPort = webPort;
    options.chatPort = chatPort;
    options.contactPort = contactPort;
    options.videoPort = videoPort;
    options.demoPostIntervalMs = 0;
    net = std::make_unique<TLocalNet>(options);
    QString error;
    ASSERT_TRUE(net->Start(&error)) << error.toStdString();
    // A restart takes the same ports again, as a restarted server would.
    webPort = net->WebPort();
    chatPort = net->ChatPort();
    contactPort = net->ContactPort();
  }
  void StopNet() { net.reset(); }

  // Remembers the account (with autoLogin) in the program folder before the
  // session reads it.
  void RememberAccount(const QString &user, const QString &password, bool autoLogin) {
    TAccountCollection accounts;
    accounts.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));
    accounts.Add(user, password, TAccountCollection::TPasswordForm::Plain);
    accounts.SetCurrentSelection(user);
    ASSERT_TRUE(accounts.Save());
    TSettings settings;
    settings.autoLogin = autoLogin;
    ASSERT_TRUE(settings.Save(ProgramFile(QStringLiteral("Settings.ini"))));
  }

  // Creates and loads the session with every web address at the local network.
  void CreateSession() {
    session = std::make_unique<TSessionSupervisor>(clock, [this] {
      auto socket = std::make_unique<TRecordingSocket>(CreateTcpSocket());
      sockets.push_back(socket.get());
      return socket;
    });
    QObject::connect(session.get(), &TSessionSupervisor::errorRaised,
                     [this](const QString &text) { errors.append(text); });
    session->OwnStatus().IdleMilliseconds = [this] { return idleMs; };
    session->OwnStatus().AskSteamUserID = [] { return std::nullopt; };
    session->Load();
    const THostPort web{QStringLiteral("127.0.0.1"), net ? net->WebPort() : webPort};
    TNetworkSettings &n = session->Settings().network;
    n.locatorPrimary = n.locatorAlternate = n.gatekeeperPrimary = n.gatekeeperAlternate =
        n.webServer = web;
    n.fallbackChatServer = {QStringLiteral("127.0.0.1"), chatPort};
    session->SetRoom(&room);
  }

  void SignIn(const QString &user = QStringLiteral("alice"),
              const QString &password = QStringLiteral("alice-pw")) {
    session->SetSignInDetails(user, password, false);
    session->Login(true);
  }

  bool BothConnected() {
    return Pump([this] {
      return session->SignedIn() && session->CMClient().IsConnected() &&
             session->CMStatusText() == QStringLiteral("Login Success!");
    });
  }

  QStringList Connects(int socket) const { return sockets.at(socket)->connects; }

  QString DebugLog() const {
    QFile f(ProgramFile(QStringLiteral("DebugLog.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }

  // The fields of the last command of this kind that alice sent on the contact server.
  std::optional<QStringList> LastContactCommand(std::uint8_t opcode) {
    std::optional<QStringList> last;
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Contact, QStringLiteral("alice")))
      if (c.opcode == opcode)
        last = c.fields;
    return last;
  }

  QTemporaryDir programDir;
  QTemporaryDir netDir;
  quint16 webPort = 0, chatPort = 0, contactPort = 0;
  std::optional<quint16> videoPort; // none: no video server
  std::unique_ptr<TLocalNet> net;
  TVirtualClock clock;
  std::vector<TRecordingSocket *> sockets;
  TFakeRoom room;
  std::unique_ptr<TSessionSupervisor> session;
  QStringList errors;
  std::int64_t idleMs = 0;
};
