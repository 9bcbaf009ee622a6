// The transfer of one conversation: lines, refusals, stray events and the
// gauges on the virtual clock, over a fake file server connection.
#include "files/CFileTransfer.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sizes below 1048576 bytes show as KB with two decimals: 1048575 / 1024 = 1023.999 rounds to
// 1024.00 KB, 1048576 becomes 1.00 MB, and 5000000000 / 1048576 gives 4768.37 MB.
TEST(FileSizeText, KilobytesBelowAMegabyteThenMegabytes) {
  const struct {
    std::int64_t bytes;
    const char *text;
  } cases[] = {{0, "0.00 KB"},          {512, "0.50 KB"},     {102400, "100.00 KB"},
               {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {5000000000LL, "4768.37 MB"}};
  for (const auto &c : cases)
    EXPECT_EQ(FileSizeText(c.bytes), c.text) << c.bytes;
  // 102400 of 409600 bytes gives 25.00%, with the rate in KB/s between the sizes and the
  // percentage.
  EXPECT_EQ(TransferProgressText(102400, 409600, 102400),
            "100.00 KB / 400.00 KB 100.00 KB/s - 25.00%");
}

class TransferTest : public ::testing::Test {
protected:
  // The transfer gets the virtual clock, the partner "bob" and a socket factory; fake stays null
  // until the transfer asks the factory for a socket.
  TransferTest()
      : transfer(clock, "bob", [this] {
          auto socket = std::make_unique<TFakeClientSocket>();
          fake = socket.get();
          return socket;
        }) {
    transfer.OwnName = [] { return QStringLiteral("alice"); };
    transfer.Password = [] { return QStringLiteral("pw"); };
    // Each outgoing message is recorded in sent as text, so tests can check what reached the
    // partner and in what order.
    transfer.OfferFile = [this](const QString &p, const QString &n, std::int64_t s) {
      sent << QStringLiteral("OfferFile(%1|%2|%3)").arg(p, n).arg(s);
    };
    transfer.AcceptFile = [this](const QString &p) { sent << "AcceptFile(" + p + ")"; };
    transfer.RejectFile = [this](const QString &p) { sent << "RejectFile(" + p + ")"; };
    transfer.CancelFile = [this](const QString &p) { sent << "CancelFile(" + p + ")"; };
    QObject::connect(&transfer, &TFileTransfer::line, [this](const QString &l) { lines << l; });
    // Gauges are recorded with their direction, "out " or "in ", before the text.
    QObject::connect(&transfer, &TFileTransfer::progress,
                     [this](bool out, std::int64_t, std::int64_t, const QString &text) {
                       gauges << (out ? "out " : "in ") + text;
                     });
  }

  TVirtualClock clock;
  TFakeClientSocket *fake = nullptr;
  TFileTransfer transfer;
  QStringList sent, lines, gauges;
  QTemporaryDir dir;
};

// The first name is cut to its last component and HTML-escaped in the line, so "&amp;" shows as
// "&amp;amp;", and 10 bytes is 0.01 KB. Dot names, control characters and a negative size are
// refused: Offered returns false and RejectFile(bob) is sent.
TEST_F(TransferTest, HostileOffersAreRefusedAndNamesEscaped) {
  const struct {
    QString name;
    std::int64_t size;
    bool asked;
    QString line;
  } cases[] = {
      {"../../<b>x&amp;.txt", 10, true,
       "bob is attempting to send you the following file: &lt;b&gt;x&amp;amp;.txt. Size: 0.01 "
       "KB.."},
      {"..", 10, false,
       "File Transfer: Rejected a file offer from bob whose name or size cannot be used."},
      {"a\nb", 10, false,
       "File Transfer: Rejected a file offer from bob whose name or size cannot be used."},
      {"ok.txt", -1, false,
       "File Transfer: Rejected a file offer from bob whose name or size cannot be used."},
  };
  for (const auto &c : cases) {
    sent.clear();
    lines.clear();
    EXPECT_EQ(transfer.Offered(c.name, c.size), c.asked) << c.name.toStdString();
    EXPECT_EQ(lines.join(u'|').toStdString(), c.line.toStdString());
    EXPECT_EQ(sent, c.asked ? QStringList{} : QStringList{"RejectFile(bob)"});
    // Reject ends each case's offer before the next case begins.
    transfer.Reject();
  }
}

TEST_F(TransferTest, StrayConnectEventsConnectNothing) {
  // None of these calls fits a state that expects a connection, so the factory is never called and
  // fake stays null.
  transfer.SendConnect("127.0.0.1", "7066");    // no offer of ours
  transfer.ReceiveConnect("127.0.0.1", "7066"); // nothing accepted
  ASSERT_TRUE(transfer.Offered("a.txt", 5));
  transfer.ReceiveConnect("127.0.0.1", "7066"); // asked, not yet accepted
  transfer.SendConnect("127.0.0.1", "7066");    // we are the receiver
  EXPECT_EQ(fake, nullptr);
  EXPECT_EQ(transfer.Client(), nullptr);
}

TEST_F(TransferTest, ReceivingShowsTheGaugeOnceASecondAndCompletes) {
  ASSERT_TRUE(transfer.Offered("a.bin", 409600));
  transfer.Accept(QDir(dir.path()).filePath("a.bin"));
  // Only after Accept does the receive connect event create the socket.
  transfer.ReceiveConnect("127.0.0.1", "7066");
  ASSERT_NE(fake, nullptr);
  fake->AcceptConnection();
  // The empty type-0x10 frame signs in, and receiving starts with no further call.
  fake->Receive(QByteArray::fromHex("4d5656335032"
                                    "0000"
                                    "10")); // FileLoggedIn
  fake->Receive(QByteArray(102400, 'x'));
  // Only one gauge line so far, since the clock has not moved.
  EXPECT_EQ(gauges, QStringList{"in 0.00%"});
  fake->Receive(QByteArray(102400, 'x'));
  // At 999 ms there is no new gauge. At 1000 ms it shows 204800 bytes in one second: 200.00 KB/s
  // and 50.00%.
  clock.Advance(999);
  EXPECT_EQ(gauges.size(), 1);
  clock.Advance(1);
  EXPECT_EQ(gauges.last(), "in 200.00 KB / 400.00 KB 200.00 KB/s - 50.00%");
  // The last 204800 bytes reach 409600 and complete the file; only AcceptFile was sent, with no
  // cancel.
  fake->Receive(QByteArray(204800, 'x'));
  EXPECT_EQ(lines.last(), "File Transfer: Receive completed successfully.");
  EXPECT_EQ(sent, QStringList{"AcceptFile(bob)"});
  // The receive is checked as inactive only after posted events have run.
  RunPostedEvents();
  EXPECT_FALSE(transfer.ReceiveActive());
}

TEST_F(TransferTest, ClosingTheWindowCancelsAndRemovesThePartialFile) {
  ASSERT_TRUE(transfer.Offered("a.bin", 1000));
  transfer.Accept(QDir(dir.path()).filePath("a.bin"));
  transfer.ReceiveConnect("127.0.0.1", "7066");
  fake->AcceptConnection();
  fake->Receive(QByteArray::fromHex("4d5656335032"
                                    "0000"
                                    "10"));
  fake->Receive(QByteArray(500, 'x'));
  // Closing the window at 500 of 1000 bytes sends CancelFile. Once posted events have run, no file
  // is left in the directory.
  transfer.WindowClosing();
  RunPostedEvents();
  EXPECT_EQ(sent, (QStringList{"AcceptFile(bob)", "CancelFile(bob)"}));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(TransferTest, OfferLineAndRefusalsWhileBusy) {
  const QString path = QDir(dir.path()).filePath("r&d.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(2048, 'x'));
  file.close();
  // A 2048-byte file is 2.00 KB. The line escapes "&" in the name, while OfferFile gets it
  // unescaped together with the partner and the size.
  ASSERT_TRUE(transfer.Offer(path));
  EXPECT_EQ(lines, QStringList{"Attempting to send file: r&amp;d.txt. Size: 2.00 KB.. "
                               "<a href=\"aftcancel\" class=\"hlink\">Cancel</a>"});
  EXPECT_EQ(sent, QStringList{"OfferFile(bob|r&d.txt|2048)"});
  // While an offer is pending, SendRefusal returns the text to show instead of starting another
  // send.
  EXPECT_EQ(transfer.SendRefusal(),
            "You are already in the process of transmitting a file. Please wait until that "
            "completes or cancel to send another file.");
  // After the partner rejects, the refusal text is empty again, so a new send may start.
  transfer.Rejected();
  EXPECT_EQ(lines.last(), "This user rejected your file transfer request.");
  EXPECT_TRUE(transfer.SendRefusal().isEmpty());
  // A path that does not exist is not offered.
  EXPECT_FALSE(transfer.Offer(QDir(dir.path()).filePath("missing")));
}

} // namespace
