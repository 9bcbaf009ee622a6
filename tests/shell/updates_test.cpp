// The release check and the downloads: version files, the report flag, the
// start-up preference, size texts, and downloads with progress, not found,
// cancel and restart, never made executable.

#include "shell/CUpdates.h"

#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <ostream>

// gtest finds this overload when it prints a QString in a failed expectation, so the message shows
// the text instead of raw bytes.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

const QString kVersionUrl = QStringLiteral("http://127.0.0.1:8080/downloads/KVCurVer.dat");

// The cases make these rules. The first line is a plain positive decimal number, with spaces
// around it allowed. A date line must follow, with or without a line end. An optional third line
// sets the flag only when it is 1. CRLF line ends are accepted. An overflowing number or a long
// file is refused.
TEST(VersionFile, Lines) {
  struct TCase {
    QByteArray file;
    // Zero means the parse must fail, and the other fields go unchecked.
    int number; // 0: ignored
    const char *date;
    bool flag;
  };
  const TCase cases[] = {
      {"133\r\n2026-12-01\r\n", 133, "2026-12-01", false},
      {"133\n1 December\n1\n", 133, "1 December", true},
      {"132\nd", 132, "d", false},
      {"131\nd\n0", 131, "d", false},
      {" 140 \nd\n", 140, "d", false},
      {"0\nd\n", 0, "", false},
      {"-1\nd\n", 0, "", false},
      {"+133\nd\n", 0, "", false},
      {"13x\nd\n", 0, "", false},
      {"garbage\nd\n", 0, "", false},
      {"133\n", 0, "", false},
      {"133", 0, "", false},
      {"", 0, "", false},
      {"99999999999999999999\nd\n", 0, "", false},
      {"133\nd\n" + QByteArray(5000, ' '), 0, "", false},
  };
  for (const TCase &c : cases) {
    const auto release = ParseVersionFile(c.file);
    ASSERT_EQ(bool(release), c.number != 0) << c.file.constData();
    if (!release)
      continue;
    EXPECT_EQ(release->number, c.number);
    EXPECT_EQ(release->date, QString::fromLatin1(c.date));
    EXPECT_EQ(release->flag, c.flag);
  }
}

// The cases sit on each side of every unit step. 1024 stays in bytes while 1025 turns to KB.
// 1049599, shown as 1024.99 KB, stays in KB while 1049600, which is 1025 times 1024, turns to MB.
TEST(DownloadSize, AroundEachUnit) {
  const std::pair<qint64, const char *> cases[] = {
      {0, "0 bytes"},      {1024, "1024 bytes"},  {1025, "1.00 KB"},       {1536, "1.5 KB"},
      {2048, "2 KB"},      {1048576, "1024 KB"},  {1049599, "1024.99 KB"}, {1049600, "1.00 MB"},
      {1572864, "1.5 MB"}, {268435456, "256 MB"},
  };
  for (const auto &[bytes, expected] : cases)
    EXPECT_EQ(DownloadSizeText(bytes), QString::fromLatin1(expected)) << bytes;
}

class UpdateCheck : public ::testing::Test {
protected:
  UpdateCheck() {
    check.SetHost({QStringLiteral("127.0.0.1"), 8080});
    // Offered release numbers collect in order, and each current report adds one, so one fixture
    // can check both callbacks.
    check.OnNewRelease = [this](const TReleaseInfo &release) { offered.append(release.number); };
    check.OnCurrent = [this] { ++current; };
  }
  TFakeHttpClient http;
  TVirtualClock clock;
  TUpdateCheck check{http, clock};
  QList<int> offered;
  int current = 0;
};

// The cases imply a running release of 132. 133 and 1000 are offered whatever the report flag. 132
// or lower calls OnCurrent only when a report was asked for. Bad files and non-200 answers call
// neither callback.
TEST_F(UpdateCheck, ReleaseNumbersAgainstTheReportFlag) {
  struct TCase {
    int status;
    QByteArray file;
    bool report;
    int offered; // 0: none
    int current;
  };
  const TCase cases[] = {
      {200, "133\nd\n", false, 133, 0},   {200, "133\nd\n", true, 133, 0},
      {200, "1000\nd\n", false, 1000, 0}, {200, "132\nd\n", false, 0, 0},
      {200, "132\nd\n", true, 0, 1},      {200, "131\nd\n", true, 0, 1},
      {200, "0\nd\n", true, 0, 0},        {200, "garbage\nd\n", true, 0, 0},
      {200, "133", true, 0, 0},           {404, "133\nd\n", true, 0, 0},
      {500, "133\nd\n", true, 0, 0},
  };
  for (const TCase &c : cases) {
    // The fixture lives across the loop, so both records are cleared before each case.
    offered.clear();
    current = 0;
    check.Check(c.report);
    ASSERT_TRUE(http.Answer(kVersionUrl, c.status, c.file)) << c.file.constData();
    // As a vector: comparing two empty lists trips the sanitizer inside Qt.
    EXPECT_EQ(std::vector<int>(offered.cbegin(), offered.cend()),
              c.offered ? std::vector<int>{c.offered} : std::vector<int>{})
        << c.file.constData();
    EXPECT_EQ(current, c.current) << c.file.constData() << c.report;
  }
}

// No answer within the time-out ends the check with no callback, even though a report was asked
// for.
TEST_F(UpdateCheck, ASilentFailureWhenTheHostNeverAnswers) {
  check.Check(true);
  EXPECT_TRUE(check.Checking());
  clock.Advance(TUpdateCheck::kTimeoutMs);
  EXPECT_FALSE(check.Checking());
  EXPECT_TRUE(offered.isEmpty());
  EXPECT_EQ(current, 0);
}

// The second check sends no second request but lends its report flag to the one running. The 132
// answer therefore calls OnCurrent once.
TEST_F(UpdateCheck, ACheckWhileOneRunsAddsItsReport) {
  check.Check(false);
  check.Check(true);
  EXPECT_EQ(http.Requested().size(), 1);
  http.Answer(kVersionUrl, 200, "132\nd\n");
  EXPECT_EQ(current, 1);
  // The flag does not outlive its check.
  check.Check(false);
  http.Answer(kVersionUrl, 200, "132\nd\n");
  EXPECT_EQ(current, 1);
}

TEST_F(UpdateCheck, StartUpCheckFollowsThePreference) {
  // The preference off sends nothing. The preference on checks without a report, so a current
  // release stays unmentioned.
  check.CheckAtStart(false);
  EXPECT_TRUE(http.Requested().isEmpty());
  check.CheckAtStart(true);
  EXPECT_EQ(http.Requested(), QStringList{kVersionUrl});
  http.Answer(kVersionUrl, 200, "132\nd\n");
  EXPECT_EQ(current, 0); // the start-up check stays silent
}

// The fixture records every download callback as text, in order, so each test compares one list.
class Download : public ::testing::Test {
protected:
  Download() {
    download.OnContentLength = [this](qint64 length) {
      events.append(QStringLiteral("length %1").arg(length));
    };
    download.OnProgress = [this](qint64 received) {
      events.append(QStringLiteral("got %1").arg(received));
    };
    download.OnDone = [this] { events.append(QStringLiteral("done")); };
    download.OnNotFound = [this] { events.append(QStringLiteral("not found")); };
    download.OnFailed = [this] { events.append(QStringLiteral("failed")); };
  }
  QString Target() const { return folder.filePath(QStringLiteral("kvupd133.deb")); }
  QTemporaryDir folder;
  TFakeHttpClient http;
  TMarroDownload download{http};
  QStringList events;
  const QString url = QStringLiteral("http://127.0.0.1:8080/downloads/kvupd133.deb");
};

// The Content-Length header gives the length event. One progress event covers the whole 7-byte
// body, then done follows. The written file must carry no execute bit for anyone.
TEST_F(Download, LengthProgressAndDoneIntoAFileThatIsNotExecutable) {
  download.Download(url, Target());
  ASSERT_TRUE(http.Answer(url, 200, "package", {QStringLiteral("Content-Length: 7")}));
  EXPECT_EQ(events, (QStringList{QStringLiteral("length 7"), QStringLiteral("got 7"),
                                 QStringLiteral("done")}));
  QFile file(Target());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("package"));
  EXPECT_FALSE(file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
}

// A 404 reports not found and a 500 reports failed. Neither leaves a file at the target.
TEST_F(Download, NotFoundAndFailureLeaveNoFile) {
  download.Download(url, Target());
  http.Answer(url, 404, "<html>gone</html>");
  download.Download(url, Target());
  http.Answer(url, 500, "oops");
  EXPECT_EQ(events.filter(QStringLiteral("done")).size(), 0);
  EXPECT_TRUE(events.contains(QStringLiteral("not found")));
  EXPECT_TRUE(events.contains(QStringLiteral("failed")));
  EXPECT_FALSE(QFile::exists(Target()));
}

// Cancel takes the request out of the fake's waiting list, so a late answer finds nothing and no
// events fire. The restart counts from zero, and without a Content-Length header it gives no
// length event.
TEST_F(Download, CancelReportsNothingAndARestartStartsFromZero) {
  download.Download(url, Target());
  download.Cancel();
  EXPECT_FALSE(download.Running());
  EXPECT_FALSE(http.Answer(url, 200, "late")); // the cancelled request is gone
  EXPECT_TRUE(events.isEmpty());
  download.Download(url, Target());
  EXPECT_EQ(download.Received(), 0);
  http.Answer(url, 200, "abc");
  EXPECT_EQ(events, (QStringList{QStringLiteral("got 3"), QStringLiteral("done")}));
}

} // namespace

namespace {

// Only http and https survive, and a leading about: is stripped. The scheme and host come back in
// lower case. Other schemes, a missing host and a bare name give nothing.
TEST(UpdateAddresses, OnlyWebAddressesOpen) {
  const std::pair<const char *, const char *> cases[] = {
      {"http://example.org/a", "http://example.org/a"},
      {"about:https://example.org/b?c=1", "https://example.org/b?c=1"},
      {"HTTPS://Example.org/", "https://example.org/"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"about:blank", ""},
      {"user:alice", ""},
      {"ftp://example.org/", ""},
      {"http://", ""},
      {"www.example.org", ""},
  };
  for (const auto &[address, expected] : cases) {
    const std::optional<QUrl> url = WebAddressToOpen(QString::fromLatin1(address));
    EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(expected)) << address;
  }
}

// Only digits make a topic address, and ten digits are refused. An accepted topic lands in the
// forum post path with nas=1.
TEST(UpdateAddresses, HelpTopicsNeedDigits) {
  const THostPort web{QStringLiteral("127.0.0.1"), 8080};
  EXPECT_EQ(HelpTopicAddress(web, QStringLiteral("42"))->toString(),
            QStringLiteral("http://127.0.0.1:8080/forums/view-post/1/42?nas=1"));
  for (const char *topic : {"", "4a", "../1", "1?x=2", "-1", "1234567890"})
    EXPECT_FALSE(HelpTopicAddress(web, QString::fromLatin1(topic))) << topic;
}

// autoscroll asks to scroll. A link, prefix followed by a web address asks to open it under the
// same scheme rule, so a file address is dropped. Any other message asks for nothing.
TEST(UpdateAddresses, NewsPageConsole) {
  EXPECT_TRUE(ParseNewsConsoleMessage(QStringLiteral("autoscroll")).scrollToEnd);
  EXPECT_EQ(ParseNewsConsoleMessage(QStringLiteral("link,http://example.org/x")).open->toString(),
            QStringLiteral("http://example.org/x"));
  EXPECT_FALSE(ParseNewsConsoleMessage(QStringLiteral("link,file:///etc/passwd")).open);
  const TNewsPageRequest other = ParseNewsConsoleMessage(QStringLiteral("hello"));
  EXPECT_FALSE(other.scrollToEnd);
  EXPECT_FALSE(other.open);
}

// The text names the running release 132 and the release's number and date. The downloads address
// writes the port even when it is 80.
TEST(UpdateAddresses, UpdateWindowText) {
  EXPECT_EQ(UpdateWindowText({140, QStringLiteral("1 January 2027"), false}),
            QStringLiteral("Your Version: Release 132\n\nLatest Version: Release 140\n\nDate of "
                           "Release: 1 January 2027\n\nTo update, press get latest version below! "
                           "(recommended)"));
  EXPECT_EQ(
      DownloadsAddress({QStringLiteral("updates.example"), 80}, QStringLiteral("kvupd140.deb")),
      QStringLiteral("http://updates.example:80/downloads/kvupd140.deb"));
}

} // namespace
