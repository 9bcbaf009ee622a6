/*
 * Tests the conversation archive. One group covers the helpers that build, split and decode
 * day-file names and split archived lines. Another covers the rule for who may be archived.
 * TMessageArchive is tested as it writes enciphered day files, keeps a catalogue of partners and
 * reads back the newest day. The HTML view of an archived line is tested last. A file name pairs
 * the partner's name in hex with a day part, which is either a day number or an older date written
 * with underscores, and ReadArchiveDay turns both forms into one number. The archive tests drive a
 * TVirtualClock, so the test picks the day, and with it the file; each test works in its own
 * QTemporaryDir.
 */
#include "conversations/CMessageArchive.h"
#include "conversations/UArchiveFiles.h"
#include "conversations/UArchiveView.h"
#include "protocol/UCipher.h"
#include "support/CVirtualClock.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Dates and times as the tests write them out: day/month/year, 24 hours.
struct BritishLocale {
  // The expected captions such as "02/01/2011" hold only while this object lives, because
  // DayCaption and the day text of RecentLines follow the default locale; the destructor puts the
  // system locale back so later tests are unaffected.
  BritishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
  ~BritishLocale() { QLocale::setDefault(QLocale::system()); }
};

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray ReadFile(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, not from the calling test; the write
// itself is not checked.
void WriteFile(const QString &fileName, const QByteArray &bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The mask 07777 drops the file-type bits and keeps only the permissions, so a folder made at 0700
// compares equal to 0700u; a failed stat gives 0, which no expected mode equals.
unsigned Mode(const QString &path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777)
                                                                 : 0u;
}

// Privacy facts for the own account "me" that allow archiving anyone, with the partner not a
// contact.
TArchivePrivacy Anyone() {
  return {QStringLiteral("me"), TWhoRule::Anyone, false};
}

} // namespace

TEST(ArchiveFiles, NamesOfPartnersAndDays) {
  struct Case {
    QString partner;
    QDate date;
    const char *file;
  };
  // Each case is built, split and decoded back, so the partner and the day must survive the round
  // trip; "joe" and "Joe" give different hex, so letter case is kept in the name, and every
  // character becomes one byte of two hex digits.
  const Case cases[] = {
      {"joe", QDate(2011, 1, 1), "6A6F65--40544.txt"},
      {"Joe", QDate(2011, 1, 2), "4A6F65--40545.txt"},
      {"a b", QDate(2024, 1, 15), "612062--45306.txt"},
      {QString::fromUtf8("Zo\u00e9\u20ac"), QDate(1899, 12, 31), "5A6FE980--1.txt"}, // 8-bit bytes
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ArchiveFileName(c.partner, c.date), QString::fromLatin1(c.file));
    const auto parts = SplitArchiveFileName(QString::fromLatin1(c.file));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(DecodeArchivePartner(parts->partnerHex), c.partner);
    EXPECT_EQ(ReadArchiveDay(parts->dayPart).number, ArchiveDayNumber(c.date));
  }
  // Day numbers count from 1899-12-30: 1899-12-31 is 1, 2011-01-01 is 40544 and 2011-01-02 is
  // 40545.
  EXPECT_EQ(ArchiveDayNumber(QDate(2011, 1, 1)), 40544);
  EXPECT_EQ(ArchiveDate(40544), QDate(2011, 1, 1));

  struct Decoded {
    const char *hex;
    const char *name;
  };
  // Decoding accepts hex digits in either case but needs an even count and nothing else; an odd
  // length, a non-hex digit or a blank gives the fixed error name rather than part of a name, and
  // decoded text is not escaped.
  const Decoded decoded[] = {
      {"6a6f65", "joe"},
      {"6A6F6", "ERROR_DECODING_USERNAME"},
      {"ZZ", "ERROR_DECODING_USERNAME"},
      {"6A 6F", "ERROR_DECODING_USERNAME"},
      {"3C623E", "<b>"},
  };
  for (const Decoded &d : decoded)
    EXPECT_EQ(DecodeArchivePartner(QString::fromLatin1(d.hex)), QString::fromLatin1(d.name))
        << d.hex;

  struct Split {
    const char *file;
    const char *partner; // nullptr: not a file of the archive
    const char *day;
  };
  // A file of the archive must end in ".txt" in any letter case and hold "--"; the split is at the
  // first "--", so "A--B--C.txt" leaves "B--C" as the day part, and the day part is not checked
  // here.
  const Split splits[] = {
      {"6A6F65--40544.TXT", "6A6F65", "40544"},       {"A--B--C.txt", "A", "B--C"},
      {"6A6F65--1_3_2011.txt", "6A6F65", "1_3_2011"}, {"6A6F65.txt", nullptr, nullptr},
      {"6A6F65--40544.txt.bak", nullptr, nullptr},    {"6A6F65--40544", nullptr, nullptr},
  };
  for (const Split &s : splits) {
    SCOPED_TRACE(s.file);
    const auto parts = SplitArchiveFileName(QString::fromLatin1(s.file));
    // ASSERT_EQ stops the test at a case whose split disagrees, before parts is dereferenced.
    ASSERT_EQ(parts.has_value(), s.partner != nullptr);
    if (parts) {
      EXPECT_EQ(parts->partnerHex, QLatin1String(s.partner));
      EXPECT_EQ(parts->dayPart, QLatin1String(s.day));
    }
  }
}

TEST(ArchiveFiles, DayPartsInBothForms) {
  struct Case {
    QLocale locale;
    const char *day;
    int number;
    bool dateForm;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
  const QLocale de(QLocale::German, QLocale::Germany);
  // An all-digit part is read as a day number and anything else as a date, in the locale's day or
  // month order, with "_" as the separator in every locale. "1_3_2011" in US order is 3 January
  // 2011, two days after 40544, so 40546. A date that does not exist, text that is no date, empty
  // text and a number too large all give 0; the number keeps dateForm false.
  const Case cases[] = {
      {us, "40544", 40544, false},
      {us, "1_3_2011", 40546, true}, // month first
      {gb, "03_01_2011", 40546, true},
      {de, "03_01_2011", 40546, true}, // the locale's own separator was written "_"
      {gb, "garbage", 0, true},
      {gb, "31_02_2011", 0, true},
      {gb, "99999999999", 0, false},
      {gb, "", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.day) + " " + c.locale.name().toStdString());
    const TArchiveDay day = ReadArchiveDay(QString::fromLatin1(c.day), c.locale);
    EXPECT_EQ(day.number, c.number);
    EXPECT_EQ(day.dateForm, c.dateForm);
  }
}

TEST(ArchiveFiles, WhoIsArchived) {
  struct Case {
    const char *partner;
    const char *own;
    TWhoRule rule;
    bool contact;
    bool archived;
  };
  using R = TWhoRule;
  // The own account matches in any letter case and is archived under Anyone and ContactsOnly
  // whether or not it is a contact, but Nobody still wins. The company account is never archived
  // in any letter case, even when it is the own account. An empty own name matches nobody.
  const Case cases[] = {
      {"bob", "me", R::Anyone, false, true},
      {"bob", "me", R::ContactsOnly, true, true},
      {"bob", "me", R::ContactsOnly, false, false},
      {"bob", "me", R::Nobody, true, false},
      {"ME", "me", R::ContactsOnly, false, true}, // the user himself, not a contact
      {"me", "Me", R::Anyone, false, true},
      {"me", "me", R::Nobody, false, false}, // "Never Archive" wins
      {"qensolutions", "me", R::Anyone, true, false},
      {"QenSolutions", "me", R::ContactsOnly, true, false},
      {"qensolutions", "qensolutions", R::Anyone, true, false},
      {"bob", "", R::ContactsOnly, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.partner) + " / " + c.own + " / " + std::to_string(int(c.rule)) +
                 (c.contact ? " contact" : ""));
    EXPECT_EQ(ArchiveAllowed(QString::fromLatin1(c.partner),
                             {QString::fromLatin1(c.own), c.rule, c.contact}),
              c.archived);
  }
}

TEST(ArchiveFiles, LinesAreCutAtTheStampAndTheName) {
  struct Case {
    const char *line;
    bool entry;
    const char *stamp, *name, *message;
  };
  // The stamp runs up to the first "] " and the name up to the first ": " after it, so later
  // colons stay in the message and a "]" may sit in the name; with no ": " the whole line is the
  // message and isEntry is false.
  const Case cases[] = {
      {"[23:59] joe: hi: there", true, "[23:59] ", "joe", "hi: there"},
      {"[1:02 PM] a] b: c", true, "[1:02 PM] ", "a] b", "c"},
      {"[23:59] joe:no blank", false, "", "", "[23:59] joe:no blank"},
      {"no stamp: x", false, "", "", "no stamp: x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const TArchiveLineParts parts = SplitArchiveLine(QString::fromLatin1(c.line));
    EXPECT_EQ(parts.isEntry, c.entry);
    EXPECT_EQ(parts.stamp, QLatin1String(c.stamp));
    EXPECT_EQ(parts.name, QLatin1String(c.name));
    EXPECT_EQ(parts.message, QLatin1String(c.message));
  }
}

TEST(MessageArchive, WritesThenListsAndReadsTheNewestDayAcrossMidnight) {
  BritishLocale locale;
  QTemporaryDir program;
  const QString folder = program.filePath("Archives");
  TVirtualClock clock(QDateTime(QDate(2011, 1, 1), QTime(23, 58, 30)));
  TMessageArchive archive(folder, "qwmtpa71z", clock);
  // Without a Privacy callback nothing is written, and the folder is not even made.
  EXPECT_FALSE(archive.ArchiveMessage("joe", "joe", "hi")); // no privacy facts: nothing
  EXPECT_FALSE(QFile::exists(folder));
  archive.Privacy = [](const QString &) { return Anyone(); };

  EXPECT_TRUE(archive.ArchiveMessage("joe", "joe", "hi"));
  EXPECT_TRUE(archive.ArchiveMessage("joe", "me", QStringLiteral("<b>hello</b> \u00e9")));
  EXPECT_TRUE(archive.ArchiveMessage("Bob", "Bob", "first"));
  clock.Advance(60'000); // 23:59:30
  // RecentLines finds the partner in any letter case and reads that partner's newest day file;
  // stamps show only hour and minute.
  EXPECT_EQ(archive.RecentLines("JOE"),
            (QStringList{"[23:58] joe: hi", QStringLiteral("[23:58] me: <b>hello</b> \u00e9")}));
  // After midnight messages go to the day-40545 files; "Bob" and "bob" get different hex names and
  // so separate files, yet the catalogue below counts them as one partner.
  clock.Advance(60'000); // 00:00:30, the next day
  EXPECT_TRUE(archive.ArchiveMessage("joe", "joe", "after midnight"));
  EXPECT_TRUE(archive.ArchiveMessage("bob", "me", "second day, other letter case"));

  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{"426F62--40544.txt", "626F62--40545.txt", "6A6F65--40544.txt",
                         "6A6F65--40545.txt"}));
  // Every line is the entry enciphered on its own in text mode with the key.
  const QList<QByteArray> lines = ReadFile(folder + "/6A6F65--40544.txt").split('\n');
  // Every entry ends in "\r\n", so splitting on '\n' leaves an empty last element and a '\r' on
  // each line, which is chopped off before deciphering.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_TRUE(lines[0].endsWith('\r'));
  EXPECT_EQ(DecipherPayload(lines[0].chopped(1), "qwmtpa71z", TPayloadMode::Text),
            "[23:58] joe: hi");
  // The é comes back as the single byte 0xE9, one byte per character.
  EXPECT_EQ(DecipherPayload(lines[1].chopped(1), "qwmtpa71z", TPayloadMode::Text),
            QByteArray("[23:58] me: <b>hello</b> \xe9"));

  // Two partners: joe, and both spellings of bob merged into one item with two files; FindPartner
  // matches in any letter case.
  const std::vector<TPMAItem> &items = archive.Catalogue();
  ASSERT_EQ(items.size(), 2u);
  const TPMAItem *bob = archive.FindPartner("BOB");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->files.size(), 2);
  // Days come newest first, each with its path and number; DayCaption writes the number as a date
  // in the default locale.
  const std::vector<TDateStrContainer> days = archive.Days(*bob);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].path, folder + "/626F62--40545.txt");
  EXPECT_EQ(days[0].dayNumber, 40545);
  EXPECT_EQ(archive.DayCaption(days[0]), "02/01/2011");
  EXPECT_EQ(archive.DayCaption(days[1]), "01/01/2011");

  QString day;
  // The optional out parameter gets the caption of the day that was read, and it is cleared when
  // the partner has no files.
  EXPECT_EQ(archive.RecentLines("Joe", &day), QStringList{"[00:00] joe: after midnight"});
  EXPECT_EQ(day, "02/01/2011");
  EXPECT_EQ(archive.RecentLines("bob", &day),
            QStringList{"[00:00] me: second day, other letter case"});
  EXPECT_TRUE(archive.RecentLines("nobody", &day).isEmpty());
  EXPECT_TRUE(day.isEmpty());

  // Another key reads only noise.
  TMessageArchive other(folder, "another key", clock);
  EXPECT_NE(other.RecentLines("joe"), QStringList{"[00:00] joe: after midnight"});
}

TEST(MessageArchive, TheCatalogueSkipsForeignFilesRemovesTheCompanyAndSortsDays) {
  BritishLocale locale;
  QTemporaryDir program;
  const QString folder = program.filePath("Archives");
  ASSERT_TRUE(QDir().mkdir(folder));
  TVirtualClock clock(QDateTime(QDate(2024, 1, 15), QTime(12, 0)));
  TMessageArchive archive(folder, {}, clock);
  // Every file gets the same content, so only the names decide what the catalogue holds.
  for (const char *name :
       {"6A6F65--40544.txt", "6A6F65--03_01_2011.txt", "6A6F65--garbage.txt", "ZZ--40544.txt",
        "6A6F6--40545.txt", "71656E736F6C7574696F6E73--40544.txt",
        "51454E534F4C5554494F4E53--40545.txt", "notes.txt", "6A6F65--40547.dat"})
    WriteFile(folder + "/" + name, "x\r\n");

  // Refresh rebuilds the catalogue and ignores names without "--" or ".txt". Names whose hex fails
  // ("ZZ", odd "6A6F6") are grouped under the error name, and the company account's files in both
  // letter cases are deleted. "6A6F65--garbage.txt" still counts as one of joe's days, with number
  // 0.
  const std::vector<TPMAItem> &items = archive.Refresh();
  ASSERT_EQ(items.size(), 2u);
  const TPMAItem *joe = archive.FindPartner("joe");
  const TPMAItem *bad = archive.FindPartner("ERROR_DECODING_USERNAME");
  ASSERT_TRUE(joe && bad);
  EXPECT_EQ(bad->files.size(), 2);
  EXPECT_FALSE(archive.FindPartner("qensolutions"));
  // The company account's files are gone; foreign files stay.
  EXPECT_FALSE(QFile::exists(folder + "/71656E736F6C7574696F6E73--40544.txt"));
  EXPECT_FALSE(QFile::exists(folder + "/51454E534F4C5554494F4E53--40545.txt"));
  EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));

  // Newest first by number: the date-form day 40546, then 40544, then the unreadable 0, whose
  // caption is the clock's today plus a notice.
  const std::vector<TDateStrContainer> days = archive.Days(*joe);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].dayText, "03_01_2011");
  EXPECT_TRUE(days[0].dateForm);
  EXPECT_EQ(days[0].dayNumber, 40546);
  EXPECT_EQ(archive.DayCaption(days[0]), "03/01/2011");
  EXPECT_EQ(days[1].dayNumber, 40544);
  EXPECT_FALSE(days[1].dateForm);
  EXPECT_EQ(days[2].dayNumber, 0);
  EXPECT_EQ(archive.DayCaption(days[2]),
            "15/01/2024 [There was a problem importing the date into the new Archive System]");
  // An item naming the company account has no days, whatever files it lists.
  EXPECT_TRUE(archive.Days({"QenSolutions", {"71656E736F6C7574696F6E73--40544.txt"}}).empty());

  // The count returned is the number of files removed: joe's three.
  EXPECT_EQ(archive.RemovePartner("JOE"), 3);
  EXPECT_EQ(archive.Catalogue().size(), 1u);
  EXPECT_FALSE(archive.FindPartner("joe"));
}

TEST(MessageArchive, SeesFilesAddedByOthersAfterItListedTheFolder) {
  QTemporaryDir program;
  const QString folder = program.filePath("Archives");
  TVirtualClock clock(QDateTime(QDate(2011, 1, 1), QTime(12, 0)));
  TMessageArchive archive(folder, {}, clock);
  ASSERT_TRUE(archive.AppendEntry("joe", "joe", "hi", clock.Now()));
  // The folder last changed an hour ago, so its listing may be kept.
  const utimbuf hourAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
  ASSERT_EQ(::utime(QFile::encodeName(folder).constData(), &hourAgo), 0);
  ASSERT_EQ(archive.Catalogue().size(), 1u);
  ASSERT_EQ(archive.Catalogue().size(), 1u);

  // Another program (the command-line tool) adds a partner.
  TMessageArchive tool(folder, {}, clock);
  ASSERT_TRUE(tool.AppendEntry("amy", "amy", "hello", clock.Now()));
  EXPECT_EQ(archive.Catalogue().size(), 2u);
  EXPECT_EQ(archive.RecentLines("amy").size(), 1);
  // And removes one.
  ASSERT_TRUE(QFile::remove(folder + "/6A6F65--40544.txt"));
  EXPECT_EQ(archive.Catalogue().size(), 1u);
}

TEST(MessageArchive, TheFolderAndItsFilesAreTheOwnersOnly) {
  QTemporaryDir program;
  const QString folder = program.filePath("Archives");
  TVirtualClock clock(QDateTime(QDate(2011, 1, 1), QTime(12, 0)));
  TMessageArchive archive(folder, {}, clock);
  // With the mask at 0 nothing is masked off, so the modes checked below come from the archive
  // itself: 0700 for the folder and 0600 for the file.
  const mode_t oldMask = ::umask(0); // what the user's mask would allow: everything
  const bool written = archive.AppendEntry("joe", "joe", "secret", clock.Now());
  ::umask(oldMask);
  ASSERT_TRUE(written);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(folder + "/6A6F65--40544.txt"), 0600u);
}

TEST(MessageArchive, AFailedWriteSkipsTheLineAndLeavesTheFileWhole) {
  BritishLocale locale;
  QTemporaryDir program;
  TVirtualClock clock(QDateTime(QDate(2011, 1, 1), QTime(12, 0)));

  // The folder cannot be made: a file holds its name.
  WriteFile(program.filePath("Blocked"), "not a folder");
  // The file holding the folder's name is left unchanged when the write fails.
  TMessageArchive blocked(program.filePath("Blocked"), {}, clock);
  blocked.Privacy = [](const QString &) { return Anyone(); };
  EXPECT_FALSE(blocked.ArchiveMessage("joe", "joe", "hi"));
  EXPECT_EQ(ReadFile(program.filePath("Blocked")), "not a folder");

  // A file-size limit cuts the second line short (folder permissions do not
  // bind the superuser).
  const QString folder = program.filePath("Archives");
  TMessageArchive archive(folder, {}, clock);
  archive.Privacy = [](const QString &) { return Anyone(); };
  ASSERT_TRUE(archive.ArchiveMessage("joe", "joe", "first"));
  const QString file = folder + "/6A6F65--40544.txt";
  const QByteArray before = ReadFile(file);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process; the limit leaves only 10 bytes beyond the first entry, fewer than an entry of 200
  // characters needs. Limit and handler are restored before any assertion that could return early.
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  tiny.rlim_cur = rlim_t(before.size() + 10);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const bool written = archive.ArchiveMessage("joe", "joe", QString(200, 'x'));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(written);
  // Unchanged bytes show that no partial line is left behind.
  EXPECT_EQ(ReadFile(file), before);
  // The next message lands on a line of its own.
  ASSERT_TRUE(archive.ArchiveMessage("joe", "joe", "third"));
  // Both kept entries read back at 12:00, because the clock never moved.
  EXPECT_EQ(archive.RecentLines("joe"), (QStringList{"[12:00] joe: first", "[12:00] joe: third"}));
}

TEST(ArchiveView, LinesReachThePageEscapedInTextAndAttributes) {
  TQenAdvRC renderer;
  TRenderCall call = DisplayRenderCall(TPreferences());
  const QString style =
      "style=\"FONT-WEIGHT: bold; FONT-SIZE: 10pt; COLOR: %1; FONT-FAMILY: Arial; "
      "TEXT-DECORATION: none; WORD-WRAP: break-word\"";
  // The name becomes a link to "user:a" plus the name, with a title and a fixed style; a partner
  // given as "JOE" matches "joe" and gets #C00000, while the own account gets #114789. The body is
  // rendered with the same call and closed by the outer font.
  const QString html = ArchiveLineHtml("[23:58] joe: hi", "JOE", renderer, call);
  const QString head = "[23:58] <font face=\"Arial\" size=\"10\"><font color=\"#C00000\"><b><a "
                       "title=\"User: joe\" " +
                       style.arg("#C00000") +
                       " href=\"user:ajoe\" class=\"hlink\">joe</a></b></font>: ";
  EXPECT_TRUE(html.startsWith(head)) << html.toStdString();
  TQenAdvRC bodyRenderer;
  // A separate renderer makes the expected body, so the comparison does not depend on what the
  // first renderer did before.
  EXPECT_EQ(html.mid(head.size()), bodyRenderer.RenderMessage("hi", call) + "</font>");

  const QString own = ArchiveLineHtml("[23:58] me: x", "joe", renderer, call);
  EXPECT_TRUE(own.contains("<font color=\"#114789\">")) << own.toStdString();

  // The stamp, the name and the message are all escaped, and quotes become &quot; and &#39; inside
  // attributes, so markup in any part reaches the page as text.
  const QString hostileName = "<script>window.marker=1</script>\"' onmouseover=\"x";
  const QString hostile = ArchiveLineHtml(
      "[<b>1</b>] " + hostileName + ": <img src=x onerror=alert(1)>", "joe", renderer, call);
  const QString escapedName =
      "&lt;script&gt;window.marker=1&lt;/script&gt;&quot;&#39; onmouseover=&quot;x";
  EXPECT_TRUE(hostile.startsWith("[&lt;b&gt;1&lt;/b&gt;] ")) << hostile.toStdString();
  EXPECT_TRUE(hostile.contains("title=\"User: " + escapedName + "\"")) << hostile.toStdString();
  EXPECT_TRUE(hostile.contains("href=\"user:a" + escapedName + "\"")) << hostile.toStdString();
  EXPECT_TRUE(hostile.contains("class=\"hlink\">" + escapedName + "</a>")) << hostile.toStdString();
  EXPECT_FALSE(hostile.contains("<img")) << hostile.toStdString();
  EXPECT_FALSE(hostile.contains("<script")) << hostile.toStdString();

  // A line that is not an entry is escaped as a whole, with no name markup.
  EXPECT_EQ(ArchiveLineHtml("<script>alert('x')</script>", "joe", renderer, call),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
}

TEST(ArchiveView, LineLimitAndRenderSettingsComeFromThePreferences) {
  struct Case {
    const char *limit;
    int lines;
  };
  // Any limit that is not a positive number gives 1000 lines.
  for (const Case c :
       {Case{"400", 400}, Case{"200", 200}, Case{"abc", 1000}, Case{"0", 1000}, Case{"", 1000}}) {
    TPreferences prefs;
    prefs.limit = QString::fromLatin1(c.limit);
    EXPECT_EQ(ArchiveLineLimit(prefs), c.lines) << c.limit;
  }
  TPreferences prefs;
  prefs.smilies = prefs.fades = false;
  prefs.minSize = "9";
  prefs.maxSize = "big";
  // A numeric minSize is taken, while an unreadable maxSize falls back to 17; colours stay on and
  // text escaping is on.
  const TRenderCall call = DisplayRenderCall(prefs);
  EXPECT_FALSE(call.switches.smileys);
  EXPECT_FALSE(call.switches.fades);
  EXPECT_TRUE(call.switches.colours);
  EXPECT_EQ(call.minSize, 9);
  EXPECT_EQ(call.maxSize, 17);
  EXPECT_TRUE(call.escapeText);
}
