#include "conversations/CMessageArchive.h"
#include "conversations/ui/FPMArchive.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"
#include "support/CVirtualClock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

void WriteFile(const QString &fileName, const QByteArray &bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray ReadFile(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Rows(QTreeWidget *list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows << list->topLevelItem(i)->text(0);
  return rows;
}

int Row(QTreeWidget *list, const QString &text) {
  return int(Rows(list).indexOf(text));
}

int PageLines(THtmlView &view) {
  return Evaluate(view, "document.getElementById('display') ? "
                        "document.getElementById('display').children.length : -1")
      .toInt();
}

} // namespace

// The engine is slow to start: one window is opened once over a hostile
// archive folder and its behaviours are checked on it in turn.
TEST(ArchiveWindow, ShowsAHostileArchiveWithoutRunningScriptAndDeletesDays) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  QTemporaryDir program;
  ASSERT_TRUE(program.isValid());
  const QString folder = program.filePath("Archives");
  TVirtualClock clock(QDateTime(QDate(2011, 1, 1), QTime(12, 0)));
  TMessageArchive archive(folder, {}, clock);

  // A partner whose name and lines try to run script, 25 lines on one day.
  const QString hostile = "<img src=nowhere.png onerror=\"window.marker=1\">\"'";
  for (int i = 1; i <= 25; ++i)
    ASSERT_TRUE(
        archive.AppendEntry(hostile, i % 2 ? hostile : "me",
                            QString("line %1 <img src=nowhere.png onerror=window.marker=1> "
                                    "<script>window.marker=1</script> http://example.com/%1")
                                .arg(i),
                            clock.Now()));
  // joe: two days; the later one holds a line in another key's cipher, a
  // line that is not Base64 and a name that tries to leave its attribute.
  ASSERT_TRUE(archive.AppendEntry("joe", "joe", "day one", clock.Now()));
  const QDateTime next = clock.Now().addDays(1);
  ASSERT_TRUE(archive.AppendEntry("joe", "joe", "hello", next));
  const QString joeNext = folder + "/6A6F65--40545.txt";
  QFile append(joeNext);
  ASSERT_TRUE(append.open(QIODevice::Append));
  append.write("<script>window.marker=1</script>\r\n\x01\x02garbage\xff\r\n");
  append.close();
  TMessageArchive other(folder, "another key", clock);
  ASSERT_TRUE(other.AppendEntry("joe", "joe", "in another key", next));
  ASSERT_TRUE(archive.AppendEntry("joe", "x\" onmouseover=\"window.marker=1", "hi", next));
  // Names that are not hexadecimal, binary content.
  WriteFile(folder + "/<script>window.marker=1<--40544.txt", "bm90IHJlYWxseQ==\r\n");
  WriteFile(folder + "/6A6F6--40544.txt", QByteArray(300, '\xfe'));

  TfrmPMArchive window(archive, clock, program.path());
  // A screen reader announces a window named by its title.
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Private Message Archive"));
  QStringList questions, opened;
  bool answer = true;
  window.Dialogs.confirm = [&](const QString &q) {
    questions << q;
    return answer;
  };
  const QString saved = program.filePath("saved.txt");
  window.Dialogs.saveFileName = [&]() -> std::optional<QString> { return saved; };
  window.Dialogs.error = [](const QString &text) { ADD_FAILURE() << text.toStdString(); };
  window.OpenUrl = [&](const QUrl &url) { opened << url.toString(); };
  bool closing = false;
  window.IsClosing = [&] { return closing; };
  window.resize(800, 500);
  window.Open();
  ASSERT_TRUE(window.isVisible());

  // Every control can be reached by a screen reader.
  const QList<QWidget *> controls = {
      window.lvUsers,       window.lvDates,       window.lblImport,     window.view,
      window.spSkinButton2, window.spSkinButton3, window.spSkinButton4, window.btnClose};
  for (QWidget *control : controls)
    EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
  for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
    EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();

  // The partners, each once, shown as plain text.
  QStringList partners = Rows(window.lvUsers);
  partners.sort();
  EXPECT_EQ(partners, (QStringList{hostile, "ERROR_DECODING_USERNAME", "joe"}));

  // The hostile partner's day, loaded on the timer while the lists wait.
  window.lvUsersClick(Row(window.lvUsers, hostile));
  EXPECT_EQ(Rows(window.lvDates), QStringList{"01/01/2011"});
  window.lvDatesClick(0);
  EXPECT_TRUE(window.Loading());
  EXPECT_FALSE(window.lvUsers->isEnabled());
  EXPECT_EQ(window.lblImport->text(), "Loading, please wait..");
  window.lvDatesClick(0); // ignored while loading
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  EXPECT_EQ(window.lblImport->text(), "20 / 25..");
  EXPECT_TRUE(window.Loading());
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  EXPECT_FALSE(window.Loading());
  EXPECT_TRUE(window.lvUsers->isEnabled());
  EXPECT_TRUE(window.lvDates->isEnabled());
  EXPECT_EQ(window.RenderedLines(), 25);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageLines(*window.view) == 25; }, kHtmlViewWait));
  EXPECT_EQ(
      Evaluate(*window.view, "document.querySelector('#display a[title]').getAttribute('title')")
          .toString(),
      "User: " + hostile);

  // joe's newest day: his lines, the undecipherable ones as they come out.
  window.lvUsersClick(Row(window.lvUsers, "joe"));
  EXPECT_EQ(Rows(window.lvDates), (QStringList{"02/01/2011", "01/01/2011"}));
  window.lvDatesClick(0);
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  EXPECT_FALSE(window.Loading());
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageLines(*window.view) == 5; }, kHtmlViewWait));
  EXPECT_EQ(Evaluate(*window.view,
                     "document.querySelectorAll('#display a[title]')[1].getAttribute('title')")
                .toString(),
            "User: x\" onmouseover=\"window.marker=1");

  // The other partner: undecodable names listed together; garbage lines shown.
  window.lvUsersClick(Row(window.lvUsers, "ERROR_DECODING_USERNAME"));
  EXPECT_EQ(window.lvDates->topLevelItemCount(), 2);
  window.lvDatesClick(1);
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageLines(*window.view) >= 1; }, kHtmlViewWait));

  // A control: an event handler the program writes itself does run, so the
  // marker would have been seen had any line above run script.
  window.display->RenderLine("<img src=\"nowhere.png\" onerror=\"window.control = 1\">", "sys");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Evaluate(*window.view, "window.control === 1").toBool(); }, kHtmlViewWait));
  EXPECT_FALSE(Evaluate(*window.view, "window.marker !== undefined").toBool());

  // Links: web addresses open outside; user names and every other scheme do nothing.
  for (const char *address :
       {"user:ajoe", " usertext:a_1_joe", "javascript:window.marker=1", "file:///etc/passwd",
        "aview:recent", "http://example.com/1", "www.example.com", "ftp://files.example/x"})
    window.LinkClicked(QString::fromLatin1(address));
  EXPECT_EQ(opened, (QStringList{"http://example.com/1", "http://www.example.com",
                                 "ftp://files.example/x"}));
  opened.clear();
  window.display->RenderLine("<a id=\"u\" href=\"user:ajoe\" class=\"hlink\">joe</a>", "sys");
  Evaluate(*window.view, "document.getElementById('u') && document.getElementById('u').click()");
  QTest::qWait(200);
  EXPECT_TRUE(opened.isEmpty());

  // Save as Plain Text: an existing file is replaced only when the user says so.
  window.lvUsersClick(Row(window.lvUsers, "joe"));
  window.lvDatesClick(1);
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageLines(*window.view) == 1; }, kHtmlViewWait));
  WriteFile(saved, "old");
  answer = false;
  window.SaveAsPlainTextClick();
  EXPECT_EQ(questions, QStringList{"File already exists! Overwrite?"});
  QTest::qWait(200);
  EXPECT_EQ(ReadFile(saved), "old");
  answer = true;
  window.SaveAsPlainTextClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFile(saved).contains("day one"); }, kHtmlViewWait));
  EXPECT_TRUE(ReadFile(saved).contains("[12:00] joe: day one"));

  // Delete the shown day, then every day of a partner.
  questions.clear();
  window.DeleteClick();
  EXPECT_EQ(questions, QStringList{"Are you sure you wish to delete this archived conversation?"});
  EXPECT_FALSE(QFile::exists(folder + "/6A6F65--40544.txt"));
  EXPECT_EQ(window.ListedPartner(), "joe");
  EXPECT_EQ(Rows(window.lvDates), QStringList{"02/01/2011"});
  window.lvUsers->setCurrentItem(window.lvUsers->topLevelItem(Row(window.lvUsers, hostile)));
  questions.clear();
  answer = false;
  window.miDeleteAllClick();
  EXPECT_TRUE(QFile::exists(folder + "/" + ArchiveFileName(hostile, QDate(2011, 1, 1))));
  answer = true;
  window.miDeleteAllClick();
  EXPECT_EQ(questions.value(1),
            "Are you sure you want to delete all archives (1) with chatter " + hostile + "?");
  EXPECT_FALSE(QFile::exists(folder + "/" + ArchiveFileName(hostile, QDate(2011, 1, 1))));
  EXPECT_EQ(Row(window.lvUsers, hostile), -1);

  // A load stops when the program is closing.
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(archive.AppendEntry("amy", "amy", "x", clock.Now()));
  window.RefreshClick();
  window.lvUsersClick(Row(window.lvUsers, "amy"));
  window.lvDatesClick(0);
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  closing = true;
  clock.Advance(TfrmPMArchive::kLoadIntervalMs);
  EXPECT_FALSE(window.Loading());
  EXPECT_EQ(window.RenderedLines(), TfrmPMArchive::kLinesPerTick);
  QLocale::setDefault(QLocale::system());
}
