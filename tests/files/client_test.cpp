// The file client against a scripted file server (fake socket).
#include "files/CKivoraFileClient.h"
#include "support/CFakeSocket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A server frame as the file server sends it: marker, length, type, payload
// combined with the mask A5.
QByteArray ServerFrame(int type, QByteArray payload = {}) {
  // Each payload byte is masked with A5 before framing; XOR with the same value twice gives the
  // original bytes back.
  for (char &c : payload)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
  QByteArray frame = "MVV3P2";
  // The length is the payload's byte count, high byte first: a 17-byte payload gives 00 11, as in
  // the Hello expected below.
  frame.append(static_cast<char>(payload.size() >> 8));
  frame.append(static_cast<char>(payload.size() & 0xFF));
  // One type byte follows the length, then the masked payload, so an empty payload makes a 9-byte
  // frame.
  frame.append(static_cast<char>(type));
  return frame + payload;
}

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  // A missing file reads as "<missing>", so an expected empty file can never match a file that was
  // not written.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FileClientTest : public ::testing::Test {
protected:
  FileClientTest()
      : client([this] {
          // The client owns the socket. The fake pointer is overwritten on each call of the
          // factory, so it always refers to the most recently made socket.
          auto socket = std::make_unique<TFakeClientSocket>();
          fake = socket.get();
          return socket;
        }) {
    // Every handler appends a fixed token to log, so tests can check which events fired and in
    // what order.
    client.OnFileLoggedIn = [this] { log << "LoggedIn"; };
    client.OnFileError = [this](bool server) { log << (server ? "Error(1)" : "Error(0)"); };
    client.OnFileAborted = [this] { log << "Aborted"; };
    client.OnReceiveComplete = [this] { log << "ReceiveComplete"; };
    client.OnSendComplete = [this] { log << "SendComplete"; };
    client.OnFileDisconnect = [this] { log << "Disconnect"; };
    client.OnReceiveProgress = [this](std::int64_t size, std::int64_t done) {
      // Progress is logged as done/size, the reverse of the handler's argument order.
      log << QStringLiteral("Progress(%1/%2)").arg(done).arg(size);
    };
  }

  QString Target() const { return QDir(dir.path()).filePath("in.bin"); }

  // Connected and signed in as the receiver of `size` bytes, FileStart sent.
  void Receive(std::int64_t size) {
    // The struct gives the receiving direction, the partner "bob", the target path and the
    // announced size.
    client.Connect(
        {"alice", "pw", TFileDirection::Receiving, "bob", Target(), size, "127.0.0.1", "9517"});
    fake->AcceptConnection();
    // An empty type-0x10 frame completes sign-in and raises OnFileLoggedIn.
    fake->Receive(ServerFrame(0x10));
    // Sends the FileStart frame for "bob"; only after this do received bytes go to the file.
    client.StartReceiving("bob");
  }

  // Declared before client, so it is destroyed after it: the directory outlives any file the
  // client still holds.
  QTemporaryDir dir;
  TFakeClientSocket *fake = nullptr;
  TMarroFileClient client;
  QStringList log;
};

TEST_F(FileClientTest, SignsInWithHelloAndStartsWithTheFileStartFrame) {
  Receive(10);
  // Hello: "alice" C0 80 "pw" C0 80 "0" C0 80 "bob", masked with A5.
  const QList<QByteArray> sent = fake->TakeSent();
  // Exactly two frames: the Hello at sign-in, then FileStart.
  ASSERT_EQ(sent.size(), 2);
  // Length 0x11 = 17: five bytes of "alice", three two-byte separators, two of "pw", one of "0"
  // and three of "bob".
  EXPECT_EQ(sent[0], QByteArray::fromHex("4d5656335032"
                                         "0011"
                                         "10"
                                         "c4c9ccc6c0"
                                         "6525"
                                         "d5d2"
                                         "6525"
                                         "95"
                                         "6525"
                                         "c7cac7"));
  // FileStart carries only the partner's name: its three payload bytes equal the last three of the
  // Hello.
  EXPECT_EQ(sent[1], QByteArray::fromHex("4d5656335032"
                                         "0003"
                                         "11"
                                         "c7cac7"));
  EXPECT_EQ(log, QStringList{"LoggedIn"});
}

TEST_F(FileClientTest, AcknowledgesEvery102400BytesOverSeveralReads) {
  Receive(250000);
  // Discards Hello and FileStart, so only acknowledgements remain to be checked.
  fake->TakeSent();
  const QByteArray ack = QByteArray::fromHex("4d5656335032"
                                             "0000"
                                             "18");
  // 60000 + 42399 = 102399 bytes send nothing. The next single byte reaches 102400 and sends one
  // type-0x18 acknowledgement, so the count runs across reads.
  fake->Receive(QByteArray(60000, 'a'));
  EXPECT_TRUE(fake->TakeSent().isEmpty());
  fake->Receive(QByteArray(42399, 'b'));
  EXPECT_TRUE(fake->TakeSent().isEmpty());
  fake->Receive(QByteArray(1, 'c')); // 102400 now
  EXPECT_EQ(fake->TakeSent(), QList<QByteArray>{ack});
  // One read of exactly 102400 bytes, 204800 in all, sends one more.
  fake->Receive(QByteArray(102400, 'd'));
  EXPECT_EQ(fake->TakeSent(), QList<QByteArray>{ack});
  EXPECT_FALSE(QFile::exists(Target())) << "the target appears only when complete";
  // The last 45200 bytes and 7 more that the partner never announced.
  fake->Receive(QByteArray(45200, 'e') + "EXTRA!!");
  // 204800 + 45200 = 250000 completes the file. The reply is type 0x19 instead of an
  // acknowledgement, and the seven surplus bytes are neither written nor acknowledged.
  EXPECT_EQ(fake->TakeSent(), QList<QByteArray>{QByteArray::fromHex("4d5656335032"
                                                                    "0000"
                                                                    "19")});
  EXPECT_EQ(log.last(), "ReceiveComplete");
  const QByteArray written = ReadFile(Target());
  EXPECT_EQ(written.size(), 250000);
  EXPECT_EQ(written.right(3), "eee");
}

TEST_F(FileClientTest, RawDataMayHoldAnythingTheFramedStreamDrops) {
  // "Welcome to ICS" is 14 bytes and the empty frame is 9, so 23 bytes are announced and all
  // arrive in one read.
  const QByteArray data = "Welcome to ICS" + ServerFrame(0x12);
  Receive(data.size());
  fake->Receive(data);
  // Once receiving, bytes are written verbatim: neither the greeting nor a frame is taken out of
  // the raw stream.
  EXPECT_EQ(ReadFile(Target()), data);
  EXPECT_EQ(log.last(), "ReceiveComplete");
}

TEST_F(FileClientTest, AFramedReadWithTheGreetingIsDroppedWhole) {
  client.Connect({"alice", "pw", TFileDirection::Receiving, "bob", Target(), 5, "h", "1"});
  fake->AcceptConnection();
  // Before receiving, a read that begins with the greeting is dropped whole, the frame after it
  // included, so no sign-in happens.
  fake->Receive("Welcome to ICS" + ServerFrame(0x10));
  EXPECT_TRUE(log.isEmpty());
  // The same frame in a read of its own signs in.
  fake->Receive(ServerFrame(0x10));
  EXPECT_EQ(log, QStringList{"LoggedIn"});
}

TEST_F(FileClientTest, AnEmptyFileCompletesWhenReceivingStarts) {
  // With size 0, StartReceiving itself completes and leaves an empty file; no data read is needed.
  Receive(0);
  EXPECT_EQ(log, (QStringList{"LoggedIn", "ReceiveComplete"}));
  EXPECT_EQ(ReadFile(Target()), "");
}

TEST_F(FileClientTest, AnAbortKeepsTheOldFileAndLeavesNoTemporaryFile) {
  {
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
  }
  Receive(1000);
  // Only 400 of 1000 bytes have arrived, so the transfer is still open when it is cancelled.
  fake->Receive(QByteArray(400, 'n'));
  client.Cancel();
  // Cancel sends an empty type-0x12 frame as the last thing written.
  EXPECT_EQ(fake->TakeSent().last(), QByteArray::fromHex("4d5656335032"
                                                         "0000"
                                                         "12"));
  client.Stop();
  // Posted events are run first, so anything Stop queued is done before the directory is checked.
  RunPostedEvents();
  EXPECT_EQ(ReadFile(Target()), "old contents");
  // Only in.bin remains: the old contents were not replaced and no other file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"in.bin"});
}

TEST_F(FileClientTest, ClosedEarlyRemovesThePartialFile) {
  Receive(1000);
  // An end-of-transfer frame inside the raw stream is only data.
  fake->Receive(QByteArray(900, 'n') + ServerFrame(0x12));
  EXPECT_FALSE(log.contains("Aborted"));
  // A close by the server at this point raises Disconnect and leaves the directory empty.
  fake->PeerClose();
  EXPECT_EQ(log.last(), "Disconnect");
  EXPECT_FALSE(QFile::exists(Target()));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(FileClientTest, FileDataFramesBeforeReceivingTouchNoFile) {
  client.Connect({"alice", "pw", TFileDirection::Receiving, "bob", Target(), 6, "h", "1"});
  fake->AcceptConnection();
  // A server that sends data frames before FileStart: the writer is not open
  // yet, so they are ignored.
  fake->Receive(ServerFrame(0x13, "zzz"));
  EXPECT_TRUE(log.isEmpty());
  // Nothing was logged and only the Hello went out.
  EXPECT_TRUE(fake->TakeSent().size() == 1); // the Hello only
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(FileClientTest, ServerRefusalsEndTheTransfer) {
  const struct {
    int type;
    QString event;
  } cases[] = {{0x15, ""}, {0x16, ""}, {0x14, "Error(1)"}};
  for (const auto &c : cases) {
    // log is cleared so each round sees only its own events.
    log.clear();
    client.Connect({"alice", "pw", TFileDirection::Receiving, "bob", Target(), 6, "h", "1"});
    fake->AcceptConnection();
    fake->Receive(ServerFrame(c.type, "1"));
    if (!c.event.isEmpty())
      EXPECT_EQ(log, QStringList{c.event});
    else
      EXPECT_TRUE(fake->IsClosing()) << c.type;
  }
}

class SenderTest : public FileClientTest {
protected:
  // Writes the source file, connects as sender and discards the Hello. A type-0x11 frame then
  // raises OnFileGo, where each test chooses how to start.
  void Send(const QByteArray &content) {
    QFile file(Source());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    client.Connect({"bob", "pw", TFileDirection::Sending, "alice", Source(), content.size(),
                    "127.0.0.1", "9517"});
    fake->AcceptConnection();
    fake->TakeSent();
    fake->Receive(ServerFrame(0x11, "go"));
  }
  QString Source() const { return QDir(dir.path()).filePath("out.bin"); }
};

TEST_F(SenderTest, OneBlockPerFileNextAndCompleteOnlyWhenTheServerEndsIt) {
  // Starts sending as soon as the server says go.
  client.OnFileGo = [this](const QString &) { client.StartSending(); };
  Send(QByteArray(204800, 'x'));
  // The first 102400-byte block goes out raw, with no frame header.
  EXPECT_EQ(fake->TakeSent(), QList<QByteArray>{QByteArray(102400, 'x')});
  // Each 0x18 acknowledgement releases the next block; 204800 bytes make two blocks.
  fake->Receive(ServerFrame(0x18));
  EXPECT_EQ(fake->TakeSent(), QList<QByteArray>{QByteArray(102400, 'x')});
  EXPECT_FALSE(log.contains("SendComplete"));
  fake->Receive(ServerFrame(0x18));
  // With everything sent, another acknowledgement sends nothing and still does not complete the
  // send.
  EXPECT_TRUE(fake->TakeSent().isEmpty());
  EXPECT_FALSE(log.contains("SendComplete"));
  // Only the server's 0x12 frame completes the send.
  fake->Receive(ServerFrame(0x12));
  EXPECT_EQ(log, QStringList{"SendComplete"});
}

TEST_F(SenderTest, EndedBeforeEverythingWentIsAnAbort) {
  client.OnFileGo = [this](const QString &) { client.StartSending(); };
  Send(QByteArray(150000, 'x'));
  // 150000 bytes need two blocks, but only one has gone out when 0x12 arrives, so the send counts
  // as aborted.
  fake->Receive(ServerFrame(0x12));
  EXPECT_EQ(log, QStringList{"Aborted"});
}

TEST_F(SenderTest, AMissingSourceIsAnError) {
  // The source is removed inside the go handler, so StartSending finds no file. The error is
  // raised with false, unlike the true of a server-reported error.
  client.OnFileGo = [this](const QString &) {
    QFile::remove(Source());
    client.StartSending();
  };
  Send("abc");
  EXPECT_EQ(log, QStringList{"Error(0)"});
}

} // namespace
