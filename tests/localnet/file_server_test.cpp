// The file server and the chat server's file offers, driven by the real file
// client over loopback.
#include "RawClient.h"
#include "files/CKivoraFileClient.h"
#include "protocol/USideFrame.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

// Returns "<missing>" when the file cannot be opened. A missing target then differs from an empty
// one, which matters for the size-0 transfer.
QByteArray ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Signs alice and bob into chat over raw clients, on a network restarted with a file server. Tests
// then drive offers through the chat server and transfers through the file server.
class FileServerTest : public ::testing::Test {
protected:
  // The number of blocks the file server lets go unacknowledged. Subclasses override it, and SetUp
  // reads it before f.Restart so the option is in place when the network starts.
  virtual int Window() const { return 1; }
  void SetUp() override {
    // Port 0 lets the system pick a free port. Tests always read the real port back with
    // FilePort().
    f.options.filePort = 0;
    f.options.fileWindow = Window();
    f.Restart();
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(alice.Connect(f.net->ChatPort()) && alice.ChatSignIn("alice", "alice-pw"));
    ASSERT_TRUE(bob.Connect(f.net->ChatPort()) && bob.ChatSignIn("bob", "bob-pw"));
  }

  // alice offers `size` bytes to bob, bob accepts; both connect events come.
  void OfferAndAccept(std::int64_t size) {
    // The size travels as a decimal string. Bob receives the same fields, with "alice" in place of
    // "bob".
    alice.Send(0x78, {"bob", "a.bin", QString::number(size)});
    const auto offered = bob.WaitFor(0x78);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->fields, (QStringList{"alice", "a.bin", QString::number(size)}));
    bob.Send(0xBC, {"alice"});
    // Accepting yields one connect message for each side: alice's under 0xBD and bob's under 0xBC.
    // Each names the peer, the loopback address and the file server's port.
    const auto send = alice.WaitFor(0xBD);
    const auto receive = bob.WaitFor(0xBC);
    ASSERT_TRUE(send && receive);
    const QString port = QString::number(f.net->FilePort());
    EXPECT_EQ(send->fields, (QStringList{"bob", "127.0.0.1", port}));
    EXPECT_EQ(receive->fields, (QStringList{"alice", "127.0.0.1", port}));
  }

  void TransferSizes();

  TLocalNetFixture f;
  TRawClient alice, bob;
  // The directory is removed when the fixture ends, so each test starts with no source or target
  // files.
  QTemporaryDir files;
};

// Drives one transfer between two real file clients. The sender starts sending on go, and the
// receiver starts receiving once logged in; the flags record the outcome for the test to check.
struct TTransfer {
  TMarroFileClient sender{CreateTcpSocket};
  TMarroFileClient receiver{CreateTcpSocket};
  bool sent = false, received = false, failed = false;
  bool cancelOnFirstBlock = false; // the receiver cancels once a block is in
  bool receiverClosed = false;
  // Progress values reported while the target already existed before the last byte. A correct
  // transfer leaves this empty.
  QStringList partialSeen;

  void Run(quint16 port, const QString &source, const QString &target, std::int64_t size,
           const QString &senderPassword = "alice-pw") {
    sender.OnFileGo = [this](const QString &) { sender.StartSending(); };
    sender.OnSendComplete = [this] { sent = true; };
    receiver.OnFileLoggedIn = [this] { receiver.StartReceiving("alice"); };
    receiver.OnReceiveComplete = [this] { received = true; };
    receiver.OnFileDisconnect = [this] { receiverClosed = true; };
    // target and size are captured by value because the lambda is stored on receiver, which
    // outlives Run's reference parameters. For size 204800, a report of done 102400 while the
    // target exists records "102400".
    receiver.OnReceiveProgress = [this, target, size](std::int64_t, std::int64_t done) {
      if (done < size && QFile::exists(target))
        partialSeen << QString::number(done);
      if (cancelOnFirstBlock) {
        receiver.Cancel();
        receiver.Stop();
      }
    };
    // Either client failing or being refused its password sets failed. That ends the wait at the
    // bottom of Run early.
    for (auto *c : {&sender, &receiver}) {
      c->OnFileError = [this](bool) { failed = true; };
      c->OnFileWrongPassword = [this] { failed = true; };
    }
    const QString p = QString::number(port);
    // The receiver connects before the sender. Each field list holds the account, password,
    // direction, peer, local path, size, host and port.
    receiver.Connect(
        {"bob", "bob-pw", TFileDirection::Receiving, "alice", target, size, "127.0.0.1", p});
    sender.Connect(
        {"alice", senderPassword, TFileDirection::Sending, "bob", source, size, "127.0.0.1", p});
    (void)QTest::qWaitFor([this] { return (sent && received) || failed || receiverClosed; }, 10000);
  }
};

TEST_F(FileServerTest, TransfersFilesWholeOneBlockAtATime) {
  TransferSizes();
}

// The same with up to four blocks unacknowledged.
class FileServerWindowTest : public FileServerTest {
protected:
  int Window() const override { return 4; }
};

TEST_F(FileServerWindowTest, TransfersFilesWholeWithSeveralBlocksInFlight) {
  TransferSizes();
}

// Empty, one byte, around one and two blocks, several blocks: each arrives
// whole, and the target never exists before the last byte.
void FileServerTest::TransferSizes() {
  const std::int64_t sizes[] = {0, 1, 102399, 102400, 102401, 204800, 400000};
  for (const std::int64_t size : sizes) {
    QByteArray content(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
      content[i] = static_cast<char>((i * 7 + size) & 0xFF);
    const QString source = files.filePath(QStringLiteral("src-%1").arg(size));
    const QString target = files.filePath(QStringLiteral("dst-%1").arg(size));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    // Every transfer gets a fresh offer and accept; the test below shows the file server will not
    // pair an offer that was not accepted.
    OfferAndAccept(size);
    TTransfer t;
    t.Run(f.net->FilePort(), source, target, size);
    EXPECT_TRUE(t.sent && t.received && !t.failed) << size;
    // Because ReadAll gives "<missing>" for an absent file, the size-0 transfer must still create
    // an empty target.
    EXPECT_TRUE(ReadAll(target) == content) << size;
    EXPECT_TRUE(t.partialSeen.isEmpty()) << size;
  }
}

TEST_F(FileServerTest, RefusesAWrongPasswordAndAnOfferNotAccepted) {
  const QString source = files.filePath("src");
  QFile out(source);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("hello");
  out.close();
  {
    // Offered but never accepted: the file server will not pair them.
    alice.Send(0x78, {"bob", "a.bin", "5"});
    ASSERT_TRUE(bob.WaitFor(0x78));
    TTransfer t;
    t.Run(f.net->FilePort(), source, files.filePath("dst1"), 5);
    EXPECT_TRUE(t.failed);
    EXPECT_FALSE(QFile::exists(files.filePath("dst1")));
  }
  {
    OfferAndAccept(5);
    TTransfer t;
    // The offer is accepted this time, but the sender gives the wrong password. The transfer fails
    // and nothing is received.
    t.Run(f.net->FilePort(), source, files.filePath("dst2"), 5, "wrong");
    EXPECT_TRUE(t.failed);
    EXPECT_FALSE(t.received);
  }
}

TEST_F(FileServerTest, AnAbortedTransferKeepsTheOldFile) {
  const QString source = files.filePath("src");
  const QString target = files.filePath("dst");
  QFile out(source);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(300000, 'n'));
  out.close();
  // A target that already has contents shows whether an aborted transfer overwrites or truncates
  // it.
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old file");
  old.close();
  OfferAndAccept(300000);
  TTransfer t;
  bool ended = false;
  t.cancelOnFirstBlock = true;
  // Either an abort or a disconnect on the sender's side counts as the end. Run may return on
  // receiverClosed first, so the test waits again for the sender.
  t.sender.OnFileAborted = [&] { ended = true; };
  t.sender.OnFileDisconnect = [&] { ended = true; };
  t.Run(f.net->FilePort(), source, target, 300000);
  (void)QTest::qWaitFor([&] { return ended; }, 5000);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(t.sent);
  EXPECT_EQ(ReadAll(target), "old file");
  // Only dst and src remain, so no partial or temporary file is left in the directory.
  EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), (QStringList{"dst", "src"}));
}

TEST_F(FileServerTest, OffersPassOnlyBetweenTheTwoAccounts) {
  TRawClient carol;
  ASSERT_TRUE(carol.Connect(f.net->ChatPort()) && carol.ChatSignIn("carol", "carol-pw"));
  alice.Send(0x78, {"bob", "a.bin", "5"});
  ASSERT_TRUE(bob.WaitFor(0x78));
  // carol cannot accept or cancel what was offered to bob.
  carol.Send(0xBC, {"alice"});
  carol.Send(0x79, {"alice"});
  EXPECT_FALSE(alice.Got(0xBD));
  EXPECT_FALSE(alice.Got(0x79));
  // A size that is no number is not passed on.
  alice.Send(0x78, {"bob", "b.bin", "-1"});
  EXPECT_EQ(bob.Count(0x78), 1);
  // bob rejects: alice hears it.
  bob.Send(0x79, {"alice"});
  const auto rejected = alice.WaitFor(0x79);
  ASSERT_TRUE(rejected);
  // The rejection reaches alice and names bob.
  EXPECT_EQ(rejected->fields, QStringList{"bob"});
}

TEST_F(FileServerTest, AnOfferToAnAccountNotSignedInFailsAsOffline) {
  alice.Send(0x78, {"nobody-at-all", "a.bin", "5"});
  alice.Send(0x78, {"carol", "a.bin", "5"});
  const auto failed = alice.WaitFor(0x81);
  ASSERT_TRUE(failed);
  // The first 0x81 names carol, so the unknown name produced none before it. Carol has a password
  // but is not signed in during this test.
  EXPECT_EQ(failed->fields, (QStringList{"carol", "1"}));
}

TEST_F(FileServerTest, TheDemoAccountTakesFilesAndDiscardsThem) {
  for (const std::int64_t size : {0, 250000}) {
    const QString source = files.filePath("src");
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(size, 'k'));
    out.close();
    alice.Send(0x78, {"Kivi", "a.bin", QString::number(size)});
    // The demo account needs no accept step: alice gets the connect message straight after her
    // offer.
    const auto connect = alice.WaitFor(0xBD);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->fields,
              (QStringList{"Kivi", "127.0.0.1", QString::number(f.net->FilePort())}));
    // No receiving client runs here; for "Kivi" the server itself takes the bytes, and the test
    // only waits for the send to complete.
    TMarroFileClient sender(CreateTcpSocket);
    bool sent = false;
    sender.OnFileGo = [&](const QString &) { sender.StartSending(); };
    sender.OnSendComplete = [&] { sent = true; };
    sender.Connect({"alice", "alice-pw", TFileDirection::Sending, "Kivi", source, size, "127.0.0.1",
                    QString::number(f.net->FilePort())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent; }, 5000)) << size;
  }
}

TEST_F(FileServerTest, TheDemoAccountOffersASmallFileWhenAsked) {
  alice.Send(0x68, {"Kivi", "hello"}); // not asked: no offer
  ASSERT_TRUE(alice.WaitFor(0x68));
  EXPECT_FALSE(alice.Got(0x78, 0));
  // This request is wrapped in markup and partly in capitals, and it still draws an offer.
  alice.Send(0x68, {"Kivi", "<b>Send me a FILE please</b>"});
  const auto offer = alice.WaitFor(0x78);
  ASSERT_TRUE(offer);
  ASSERT_EQ(offer->fields.value(0), "Kivi");
  EXPECT_EQ(offer->fields.value(1), "Kivora Demo.txt");
  // The size is read from the offer and must be positive. The receiver is told this size, and the
  // file read back must match it.
  const std::int64_t size = offer->fields.value(2).toLongLong();
  ASSERT_GT(size, 0);
  alice.Send(0xBC, {"Kivi"});
  // After alice accepts, her connect message comes under 0xBC, the code bob got when he accepted
  // in OfferAndAccept.
  const auto connect = alice.WaitFor(0xBC);
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->fields,
            (QStringList{"Kivi", "127.0.0.1", QString::number(f.net->FilePort())}));

  const QString target = files.filePath("demo.txt");
  TMarroFileClient receiver(CreateTcpSocket);
  bool complete = false;
  receiver.OnFileLoggedIn = [&] { receiver.StartReceiving("Kivi"); };
  receiver.OnReceiveComplete = [&] { complete = true; };
  receiver.Connect({"alice", "alice-pw", TFileDirection::Receiving, "Kivi", target, size,
                    "127.0.0.1", QString::number(f.net->FilePort())});
  ASSERT_TRUE(QTest::qWaitFor([&] { return complete; }, 5000));
  const QByteArray bytes = ReadAll(target);
  EXPECT_EQ(bytes.size(), size);
  EXPECT_TRUE(bytes.startsWith("This small file came from the demo account"));
}

// A receiver that stops reading while a hostile sender pushes as fast as it
// can, heeding no FileNext: the sender gets no further than the bounded
// buffers along the way, and once the receiver reads again every byte
// arrives, in order.
TEST_F(FileServerTest, ASlowReceiverHoldsTheSenderBack) {
  // 1 GiB is offered so the offered size never ends the transfer during a push of at most 256 MB.
  constexpr qint64 kOffered = 1024LL * 1024 * 1024;
  OfferAndAccept(kOffered);
  // The pattern repeats every 251 bytes, a prime. A dropped or repeated 64 KiB chunk shifts the
  // stream by 65536 mod 251 = 25 bytes, so it shows up.
  const auto pattern = [](qint64 at) { return static_cast<char>(at % 251); };

  QTcpSocket receiver;
  receiver.connectToHost("127.0.0.1", f.net->FilePort());
  ASSERT_TRUE(receiver.waitForConnected(3000));
  // Small Qt and kernel receive buffers stop the receiver from absorbing data, so back-pressure
  // reaches the server.
  receiver.setReadBufferSize(64 * 1024);
  receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
  receiver.write(
      *BuildSideFrame("MVV3P2", 0x10, JoinFields({"bob", "bob-pw", "0", "alice"}), 0xA5));
  // FileLoggedIn ("1", 10 bytes); then FileStart.
  ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.bytesAvailable() >= 10; }, 3000));
  // Consumes exactly the 10-byte login reply, so everything read later is file data.
  receiver.read(10);
  receiver.write(*BuildSideFrame("MVV3P2", 0x11, "alice", 0xA5));

  QTcpSocket sender;
  sender.connectToHost("127.0.0.1", f.net->FilePort());
  ASSERT_TRUE(sender.waitForConnected(3000));
  sender.write(
      *BuildSideFrame("MVV3P2", 0x10, JoinFields({"alice", "alice-pw", "1", "bob"}), 0xA5));
  // FileLoggedIn ("1", 10 bytes) and FileGo ("go", 11 bytes).
  ASSERT_TRUE(QTest::qWaitFor([&] { return sender.bytesAvailable() >= 21; }, 3000));

  // Up to 256 MB in 4 seconds, straight to the system, as fast as it takes them.
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  qint64 pushed = 0;
  QElapsedTimer timer;
  timer.start();
  // Writes go through ::send on the raw descriptor with MSG_DONTWAIT, bypassing QTcpSocket's own
  // write buffer. A full kernel buffer then returns at once instead of being absorbed, and
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  const int fd = int(sender.socketDescriptor());
  while (pushed < 256LL * 1024 * 1024 && timer.elapsed() < 4000) {
    // Each chunk is filled from the running offset so the pattern stays continuous across partial
    // sends. If send takes 1000 of 65536 bytes, the next chunk starts at pushed.
    for (qsizetype i = 0; i < chunk.size(); ++i)
      chunk[i] = pattern(pushed + i);
    const ssize_t n =
        ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    // When send returns zero or less, the buffers are full and the loop sleeps 5 ms. processEvents
    // keeps the in-process server working between tries.
    if (n > 0)
      pushed += n;
    else
      QTest::qWait(5);
    QCoreApplication::processEvents();
  }
  // Under 32 MB accepted, out of up to 256 MB attempted, shows the server stopped taking the
  // sender's bytes instead of buffering them all.
  EXPECT_LT(pushed, 32LL * 1024 * 1024);

  // The receiver reads again: everything pushed arrives, whole and in order.
  qint64 received = 0;
  bool intact = true;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Each byte is checked against the pattern at its absolute offset, received + i. The wait
        // ends once as many bytes have arrived as were pushed, with 20 s for the backlog to drain.
        const QByteArray bytes = receiver.readAll();
        for (qsizetype i = 0; i < bytes.size(); ++i)
          intact = intact && bytes[i] == pattern(received + i);
        received += bytes.size();
        return received >= pushed;
      },
      20000))
      << received << " of " << pushed;
  EXPECT_EQ(received, pushed);
  EXPECT_TRUE(intact);
}

TEST_F(FileServerTest, ASenderThatStopsShortLeavesTheReceiverNoFile) {
  // 15 bytes offered, 5 sent: nothing the server adds may make up the rest.
  OfferAndAccept(15);
  const QString target = files.filePath("dst");
  TMarroFileClient receiver(CreateTcpSocket);
  bool started = false, complete = false, closed = false;
  receiver.OnFileLoggedIn = [&] {
    receiver.StartReceiving("alice");
    started = true;
  };
  receiver.OnReceiveComplete = [&] { complete = true; };
  receiver.OnFileDisconnect = [&] { closed = true; };
  const QString port = QString::number(f.net->FilePort());
  receiver.Connect(
      {"bob", "bob-pw", TFileDirection::Receiving, "alice", target, 15, "127.0.0.1", port});
  ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 3000));
  QTest::qWait(50); // FileStart reaches the server
  QTcpSocket sender;
  sender.connectToHost("127.0.0.1", f.net->FilePort());
  ASSERT_TRUE(sender.waitForConnected(3000));
  sender.write(
      *BuildSideFrame("MVV3P2", 0x10, JoinFields({"alice", "alice-pw", "1", "bob"}), 0xA5));
  // FileLoggedIn ("1", 10 bytes) and FileGo ("go", 11 bytes).
  ASSERT_TRUE(QTest::qWaitFor([&] { return sender.bytesAvailable() >= 21; }, 3000));
  // Bytes written after go count as file data: 5 of the 15 offered.
  sender.write("12345");
  sender.flush();
  QTest::qWait(50);
  // Closing with 10 bytes still owed must end the receiver's connection without completion.
  sender.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 3000));
  EXPECT_FALSE(complete);
  EXPECT_FALSE(QFile::exists(target));
  // The source file was never written in this test, so an empty listing also proves that no
  // partial target was left.
  EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{});
}

} // namespace
