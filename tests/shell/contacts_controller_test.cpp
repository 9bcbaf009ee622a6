// The contact list controller driven by the events of both connections, on a
// virtual clock and a fake HTTP client.

#include "common/UServerTime.h"
#include "protocol/CKivoraRPC.h"
#include "shell/CContactsController.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"
#include "support/TestPictures.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// Readable failure messages.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {
// Field separator for the chat-list and status-history lines built below: a chat line is an online
// digit, the name, then the separator and a server status when one is given.
const QString kSub(QChar(0x1B));

// Builds one record as a list reply carries it. The picture fields are set only when an address is
// given, and the kind is then always ".png", so a record without a picture keeps both fields
// empty.
TKivoraRPCBuddyItem Item(const QString &name, const QString &status, bool online,
                         const QString &lastOnline = {}, const QString &picture = {}) {
  TKivoraRPCBuddyItem item;
  item.UserName = name;
  item.Status = status;
  item.Online = online;
  item.LastOnline = lastOnline;
  if (!picture.isEmpty()) {
    item.PictureId = picture;
    item.PictureKind = ".png";
  }
  return item;
}

// Every hook and signal of the controller writes one tagged line to log, so each test checks both
// which outputs happened and in what order.
class ContactsController : public ::testing::Test {
protected:
  ContactsController() {
    // These request and notice hooks are single assignable members, unlike the signals connected
    // below; a test that assigns one again replaces the line written here.
    contacts.RequestLastOnline = [this] { log << "RequestLastOnline"; };
    contacts.ContactListLoaded = [this] { log << "ContactListLoaded"; };
    contacts.RequestStatusHistory = [this] { log << "RequestStatusHistory"; };
    contacts.RequestContactStates = [this] { log << "RequestContactStates"; };
    contacts.FetchContactListAgain = [this] { log << "FetchAgain"; };
    contacts.RemoveContact = [this](const QString &name) { log << "RemoveContact " + name; };
    // Connected without a context object, so each connection lasts as long as contacts does.
    QObject::connect(&contacts, &TContactsController::ContactOnlineAlert,
                     [this](const QString &name) { log << "alert online " + name; });
    QObject::connect(&contacts, &TContactsController::ContactOfflineAlert,
                     [this](const QString &name) { log << "alert offline " + name; });
    QObject::connect(&contacts, &TContactsController::RoomContactIdle,
                     [this](const QString &name) { log << "room idle " + name; });
    QObject::connect(&contacts, &TContactsController::RoomContactBack,
                     [this](const QString &name) { log << "room back " + name; });
    QObject::connect(
        &contacts, &TContactsController::ConversationPresence,
        [this](const QString &name, bool online, const QString &status, bool force) {
          // The two flags print as 1 or 0, so "pm kim 1 '' 1" reads as online, no status, force
          // set.
          log << QStringLiteral("pm %1 %2 '%3' %4").arg(name).arg(online).arg(status).arg(force);
        });
    contacts.ShowMessage = [this](const QString &text) { log << "message " + text; };
    contacts.ShowError = [this](const QString &text) { log << "error " + text; };
    contacts.OpenBrowser = [this](const QUrl &url) {
      log << "browse " + url.toString(QUrl::FullyEncoded);
    };
  }

  // Returns everything logged so far and empties the log, so the next expectation sees only
  // outputs that came after this call.
  QStringList Take() { return std::exchange(log, {}); }
  // Reads the display text of column 0 for every row in model order; a row shows the name, with
  // the shown status after a newline when there is one.
  QStringList Rows() {
    QStringList rows;
    for (int row = 0; row < contacts.Model().rowCount(); ++row)
      rows << contacts.Model().index(row, 0).data().toString();
    return rows;
  }
  // Wraps the items in a successful reply and hands it straight to the controller; a long list is
  // still read in slices on the clock afterwards.
  void Load(std::vector<TKivoraRPCBuddyItem> items) {
    TKivoraRPCBuddyResult result;
    result.Status = TKivoraRPCStatus::Success;
    result.Items = std::move(items);
    contacts.HandleBuddyResult(result);
  }

  // Declared before contacts, which takes both by reference, so the clock and client are built
  // first and destroyed last.
  TVirtualClock clock;
  TFakeHttpClient http;
  TContactsController contacts{clock, http};
  QStringList log;
};
} // namespace

TEST_F(ContactsController, LoadsTheListReplyAndAsksForTheRest) {
  // A reply that did not succeed loads nothing and only asks for the list once more.
  TKivoraRPCBuddyResult failed;
  failed.Status = TKivoraRPCStatus::Aborted;
  contacts.HandleBuddyResult(failed);
  EXPECT_EQ(Take(), QStringList{"FetchAgain"});

  contacts.SetDisplayPictures(false);
  // "-" stands for no status; "Idle-45306.25" is idle since day 45306 plus a quarter, which is
  // 06:00 UTC on 15 January 2024.
  Load({Item("Zoe", "-", true, "45306.5"), Item("amy", "Idle-45306.25", true),
        Item("Bob", "Busy", false, "", "http://pics/bob"), Item("old", "Out", false, "100")});
  EXPECT_EQ(Take(),
            QStringList({"ContactListLoaded", "RequestStatusHistory", "RequestContactStates"}));
  // Sorted ignoring case. Only amy shows a second line; Bob's "Busy" stays hidden because he is
  // offline.
  EXPECT_EQ(Rows(), QStringList({"amy\nIdle", "Bob", "old", "Zoe"}));
  // Zoe and amy are the two online records out of four.
  EXPECT_EQ(contacts.CounterText(), "Online: 2/4");
  // Lookup ignores case, so "AMY" finds the record loaded as "amy".
  const TBuddyItem *amy = contacts.Buddies().Find("AMY");
  EXPECT_EQ(amy->idleSince.toUTC(), QDateTime(QDate(2024, 1, 15), QTime(6, 0), Qt::UTC));
  EXPECT_TRUE(contacts.Buddies().Find("zoe")->lastOnlineKnown);
  // Zoe's 45306.5 is turned into local time the same way ServerDaysToLocal does it.
  EXPECT_EQ(contacts.Buddies().Find("zoe")->lastOnline, ServerDaysToLocal(45306.5));
  // A time before 2000 reads as now; no value at all is now but not known.
  EXPECT_EQ(contacts.Buddies().Find("old")->lastOnline, clock.Now());
  // No last-online value was sent for amy, so her time is not marked as known.
  EXPECT_FALSE(contacts.Buddies().Find("amy")->lastOnlineKnown);
  EXPECT_EQ(contacts.Buddies().Find("bob")->pictureAddress, "http://pics/bob");
}

TEST_F(ContactsController, PresenceStepsShowInTheList) {
  Load({Item("kim", "-", false), Item("lee", "-", true)});
  // Hiding offline contacts leaves only lee, the one online record.
  contacts.SetShowOffline(false);
  Take();
  EXPECT_EQ(Rows(), QStringList{"lee"});

  // The events carry the name as the server sent it ("Kim"), while the row keeps the record's
  // spelling "kim".
  contacts.HandleContactOnlineEx("Kim", "-", "");
  EXPECT_EQ(Rows(), QStringList({"kim", "lee"}));
  // kim is already online, so this second report gives neither a conversation notice nor an alert.
  contacts.HandleContactOnline("kim", "", ""); // the other connection: no second alert
  EXPECT_EQ(Take(), QStringList({"pm Kim 1 '' 1", "alert online Kim"}));

  contacts.HandleContactStatus("kim", "Busy");
  contacts.HandleContactStatus("kim", "Idle-45306.5");
  // Busy was the status before idle, so it stays shown after "Idle - ".
  EXPECT_EQ(Rows().first(), "kim\nIdle - Busy");
  // A custom status ends the idle state, which the room hears as "room back".
  contacts.HandleContactStatus("kim", "Out for lunch");
  EXPECT_EQ(Rows().first(), "kim\nOut for lunch");
  EXPECT_EQ(Take(), QStringList({"pm kim 1 'Busy' 0", "pm kim 1 'Idle' 0", "room idle kim",
                                 "pm kim 1 'Out for lunch' 0", "room back kim"}));
  // Only the custom text entered the history.
  ASSERT_EQ(contacts.History().Count(), 1);
  // Busy and Idle are kept out of the history; only the custom text counts.
  EXPECT_EQ(contacts.History().At(0).status, "Out for lunch");
  contacts.HandleContactStatus("kim", "Out for lunch");
  // The same name and status a second time adds no entry.
  EXPECT_EQ(contacts.History().Count(), 1);
  Take();

  // One minute on the clock, so the last-online time set by the offline event below differs from
  // the load time.
  clock.Advance(60000);
  contacts.HandleContactOffline("kim");
  EXPECT_EQ(Rows(), QStringList{"lee"}); // gone at once while offline contacts are hidden
  const TBuddyItem *kim = contacts.Buddies().Find("kim");
  EXPECT_TRUE(kim->status.isEmpty());
  // Going offline clears the status and stamps the current clock time as last online.
  EXPECT_EQ(kim->lastOnline, clock.Now());
  EXPECT_EQ(contacts.CounterText(), "Online: 1/2");
  EXPECT_EQ(Take(), QStringList({"pm kim 0 '' 1", "alert offline kim"}));
}

// Trace: a online alerts; a offline alerts; "A" online matches the last name announced online,
// ignoring case, so no alert; b online alerts; a offline matches the last offline name, so no
// alert; a online alerts, because the last online name is now b.
TEST_F(ContactsController, OnlineAlertsAreSuppressedOnlyForTheSameNameInARow) {
  Load({Item("a", "-", false), Item("b", "-", false)});
  Take();
  contacts.HandleContactOnline("a", "", "");
  contacts.HandleContactOffline("a");
  contacts.HandleContactOnline("A", "", ""); // same name as the last announced: no alert
  contacts.HandleContactOnline("b", "", "");
  contacts.HandleContactOffline("a"); // same as the last offline: no alert
  contacts.HandleContactOnline("a", "", "");
  QStringList alerts = Take().filter("alert");
  EXPECT_EQ(alerts,
            QStringList({"alert online a", "alert offline a", "alert online b", "alert online a"}));
}

TEST_F(ContactsController, ChatListAsksForLastOnlineTimesLater) {
  // "1" holds only an online flag and no name, so it yields no row. Ann and cid are online, so the
  // counter reads 2/3.
  contacts.HandleContactList({"1Ann" + kSub + "Idle-45306.5", "0bob", "1", "1cid" + kSub + "-"});
  EXPECT_EQ(Rows(), QStringList({"Ann\nIdle", "bob", "cid"}));
  EXPECT_EQ(contacts.CounterText(), "Online: 2/3");
  clock.Advance(5000);
  // At 5,000 ms nothing has been asked yet; the request comes only once 5,020 ms have passed.
  EXPECT_TRUE(Take().isEmpty());
  clock.Advance(20);
  EXPECT_EQ(Take(), QStringList{"RequestLastOnline"});
  // The reply's name is matched ignoring case.
  contacts.HandleLastOnlineTimes("BOB", QDateTime(QDate(2023, 5, 1), QTime(8, 0)));
  EXPECT_EQ(contacts.Buddies().Find("bob")->lastOnline, QDateTime(QDate(2023, 5, 1), QTime(8, 0)));
}

TEST_F(ContactsController, StatusHistoryIsReadNewestFirstAndStopsAtAParseError) {
  // Each line is name, server day count and status. Lines are read from the last to the first: cid
  // is added, the empty status of bob is skipped, the line without separators is skipped, ann is
  // added, and the walk reaches the broken time "x" last.
  contacts.HandleStatusHistory({"broken" + kSub + "x" + kSub + "ok", // parse error: walk ends
                                "ann" + kSub + "45306" + kSub + "First", "noseparators",
                                "bob" + kSub + "45306.5" + kSub, // empty status
                                "cid" + kSub + "45307" + kSub + "Last"});
  ASSERT_EQ(contacts.History().Count(), 2);
  EXPECT_EQ(contacts.History().At(0).name, "cid");
  EXPECT_EQ(contacts.History().At(1).status, "First");
  EXPECT_EQ(contacts.History().At(1).time, ServerDaysToLocal(45306.0));
  // A new connection empties the history.
  contacts.HandleConnected();
  EXPECT_EQ(contacts.History().Count(), 0);
}

TEST_F(ContactsController, SearchAndRemovalByTheUser) {
  Load({Item("Alice", "-", false), Item("malice", "-", true), Item("bob", "-", true)});
  contacts.SetShowOffline(false);
  // A search matches inside names, ignores case, and shows offline records even though offline
  // contacts are hidden.
  contacts.Search("LIC");
  EXPECT_EQ(Rows(), QStringList({"Alice", "malice"})); // offline ones too
  // As the rows show, "Search.." ends the search and brings back the online list.
  contacts.Search("Search..");
  EXPECT_EQ(Rows(), QStringList({"bob", "malice"}));
  contacts.Search("bo");
  Take();

  // Until the contact connection reports that it is up, removal only shows a wait message.
  contacts.RemoveContactByUser("bob");
  EXPECT_TRUE(Take().first().startsWith("message Please wait while Kivora Messenger connects"));
  contacts.ContactConnectionUp = [] { return true; };
  QString asked;
  contacts.AskYesNo = [&](const QString &question) { return asked = question, false; };
  // Answering no keeps the record.
  contacts.RemoveContactByUser("bob");
  EXPECT_EQ(asked, "Are you sure you want to remove contact bob?");
  EXPECT_TRUE(contacts.Buddies().Contains("bob"));
  contacts.AskYesNo = [](const QString &) { return true; };
  // Answering yes asks the server to remove the contact, drops the record, and ends the running
  // search.
  contacts.RemoveContactByUser("bob");
  EXPECT_EQ(Take(), QStringList{"RemoveContact bob"});
  EXPECT_FALSE(contacts.Buddies().Contains("bob"));
  EXPECT_FALSE(contacts.SearchActive());
  EXPECT_EQ(Rows(), QStringList{"malice"});
}

TEST_F(ContactsController, ProfileLinks) {
  contacts.SetWebServer("web.test:8080");
  // -1 means the user has no profile page; any other number opens the forum profile.
  contacts.HandleProfileInfo(-1);
  contacts.HandleProfileInfo(42);
  // The name is percent-encoded: the space becomes %20, the slash %2F, and é the single byte %E9.
  contacts.ViewProfilePage("a b/é");
  EXPECT_EQ(Take(), QStringList({"error That user has no profile.",
                                 "browse http://web.test:8080/index.php?action=profile;u=42",
                                 "browse http://web.test:8080/r-view_profile.php?u=a%20b%2F%E9"}));
}

TEST_F(ContactsController, PicturesDownloadOneAtATimeAndSkipFailures) {
  std::vector<bool> progress;
  contacts.PictureProgress = [&](bool visible) { progress.push_back(visible); };
  // Only one download runs at a time; bob's file address is skipped and never queued.
  Load({Item("ann", "-", true, "", "http://pics/ann"),
        Item("bob", "-", true, "", "file:///etc/passwd"),
        Item("cid", "-", true, "", "http://pics/cid"),
        Item("dan", "-", true, "", "http://pics/dan")});
  // One at a time; an address that is not a web address is never requested.
  EXPECT_EQ(http.Requested(), QStringList{"http://pics/ann"});
  // Answer returns true only for a request that is still pending.
  ASSERT_TRUE(http.Answer("http://pics/ann", 200, PngBytes(64, 16)));
  const TBuddyItem *ann = contacts.Buddies().Find("ann");
  EXPECT_EQ(ann->pictureIndex, 0);
  // The thumbnail is scaled to a width of 32 and keeps the picture's proportions: 64×16 becomes
  // 32×8, and 16×16 becomes 32×32.
  EXPECT_EQ(ann->thumbnail.size(), QSize(32, 8));
  EXPECT_TRUE(QFileInfo(ann->pictureFile).fileName() == "KVDI_ann.png");
  // Mask 0x0077 covers every group and other permission bit, so only the owner can use the picture
  // folder.
  EXPECT_EQ(QFileInfo(QFileInfo(ann->pictureFile).path()).permissions() & 0x0077, 0);

  // An error page with status 200 is no picture; a time-out moves on.
  ASSERT_TRUE(http.Answer("http://pics/cid", 200, "<html>An error has occurred</html>"));
  EXPECT_EQ(contacts.Buddies().Find("cid")->pictureIndex, -1);
  // dan never answers; after the time-out the request is dropped and the queue is empty.
  clock.Advance(TPictureFetcher::kTimeoutMs);
  EXPECT_EQ(contacts.Buddies().Find("dan")->pictureIndex, -1);
  EXPECT_FALSE(http.Answer("http://pics/dan", 200, PngBytes(8, 8))); // abandoned
  // The last progress notice hides the indicator once the queue has run out.
  EXPECT_EQ(progress.back(), false);
  EXPECT_EQ(http.Requested().size(), 3);

  // A new picture announced for a contact is fetched from its new address.
  contacts.HandleContactPicture("ann", "http://pics/ann2", ".png");
  EXPECT_EQ(http.Requested().last(), "http://pics/ann2");
  ASSERT_TRUE(http.Answer("http://pics/ann2", 200, PngBytes(16, 16)));
  EXPECT_EQ(contacts.Buddies().Find("ann")->thumbnail.size(), QSize(32, 32));
}

// The 404 and the error page both mark their addresses as failed.
TEST_F(ContactsController, AFailedPictureIsFetchedAgainOnlyFromANewAddress) {
  Load({Item("ann", "-", true, "", "http://pics/ann"),
        Item("bob", "-", true, "", "http://pics/bob")});
  ASSERT_TRUE(http.Answer("http://pics/ann", 404, "missing"));
  ASSERT_TRUE(http.Answer("http://pics/bob", 200, "<p>An error has occurred</p>"));
  // The list comes again (every ContactListChanged): the same addresses are
  // not downloaded again.
  Load({Item("ann", "-", true, "", "http://pics/ann"),
        Item("bob", "-", true, "", "http://pics/bob")});
  // Both failed addresses come again unchanged, so no new request is made.
  EXPECT_EQ(http.Requested(), QStringList({"http://pics/ann", "http://pics/bob"}));
  Load({Item("ann", "-", true, "", "http://pics/ann-2"),
        Item("bob", "-", true, "", "http://pics/bob")});
  // Only ann's changed address is requested again.
  EXPECT_EQ(http.Requested().mid(2), QStringList{"http://pics/ann-2"});
  ASSERT_TRUE(http.Answer("http://pics/ann-2", 200, PngBytes(8, 8)));
  // Index 0 is the first picture stored, since ann's earlier download failed.
  EXPECT_EQ(contacts.Buddies().Find("ann")->pictureIndex, 0);
  EXPECT_EQ(http.Requested().size(), 3);
}

TEST_F(ContactsController, CompactListFetchesNoPicturesUntilTurnedOff) {
  // While the list is compact, downloads wait; leaving compact mode starts the queued one.
  contacts.SetCompact(true);
  Load({Item("ann", "-", true, "", "http://pics/ann")});
  EXPECT_TRUE(http.Requested().isEmpty());
  contacts.SetCompact(false);
  EXPECT_EQ(http.Requested(), QStringList{"http://pics/ann"});
}

TEST_F(ContactsController, EventsForUnknownNamesChangeNoRecord) {
  Load({Item("ann", "-", false)});
  // Events for a name with no record add nothing and change no row.
  contacts.HandleContactOnline("stranger", "", "");
  contacts.HandleContactStatus("stranger", "Away");
  contacts.HandleContactRemoved("stranger");
  EXPECT_EQ(contacts.Buddies().Count(), 1);
  EXPECT_EQ(Rows(), QStringList{"ann"});
  // Removal finds the record ignoring case and also takes its row out of the model.
  contacts.HandleContactRemoved("ANN");
  EXPECT_EQ(contacts.Buddies().Count(), 0);
  EXPECT_EQ(contacts.Model().rowCount(), 0);
}

TEST_F(ContactsController, EveryListenerHearsTheOutputsSeveralWindowsShare) {
  // A conversation window and the room window both listen: neither replaces
  // the other.
  QStringList second;
  // A slot may take fewer arguments than the signal; this one gets only the name and the online
  // flag.
  QObject::connect(&contacts, &TContactsController::ConversationPresence,
                   [&](const QString &name, bool online) {
                     second << QStringLiteral("pm %1 %2").arg(name).arg(online);
                   });
  QObject::connect(&contacts, &TContactsController::ContactOnlineAlert,
                   [&](const QString &name) { second << "alert online " + name; });
  QObject::connect(&contacts, &TContactsController::RoomContactOnline,
                   [&](const QString &name) { second << "room online " + name; });
  int counters = 0;
  // Each CounterChanged emission raises counters by 2 through these two connections, so a total of
  // 2 below means one emission.
  QObject::connect(&contacts, &TContactsController::CounterChanged, [&] { ++counters; });
  QObject::connect(&contacts, &TContactsController::CounterChanged, [&] { ++counters; });
  Load({Item("kim", "-", false)});
  Take();
  counters = 0;

  contacts.HandleContactOnline("kim", "", "");
  EXPECT_EQ(Take(), QStringList({"pm kim 1 '' 1", "alert online kim"}));
  // The room hears about the same contact coming online through its own signal.
  EXPECT_EQ(second, QStringList({"pm kim 1", "alert online kim", "room online kim"}));
  EXPECT_EQ(counters, 2);
}

TEST_F(ContactsController, ALongListIsReadInSlicesAndEventsMeanwhileWaitForIt) {
  Load({Item("old", "-", true)});
  Take();
  // 4,001 contacts, named so that their sorted order is known: "c0000" to
  // "c4000", delivered backwards; the even ones are online.
  std::vector<TKivoraRPCBuddyItem> items;
  // Names are padded to four digits, so text order matches number order; the items arrive in
  // reverse.
  for (int i = 4000; i >= 0; --i)
    items.push_back(Item(QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')), "-", i % 2 == 0));
  TKivoraRPCBuddyResult result;
  result.Status = TKivoraRPCStatus::Success;
  result.Items = items;
  // 4,001 items are too many to read at once, so the controller starts reading in slices and
  // leaves the current list untouched.
  contacts.HandleBuddyResult(result);

  // Nothing changed yet: the old list stays until the new one is whole.
  EXPECT_TRUE(contacts.ListLoading());
  EXPECT_EQ(Rows(), QStringList{"old"});
  EXPECT_TRUE(Take().isEmpty());
  // Events now wait, and then act on the new list in their order.
  contacts.HandleContactOffline("c0000");
  contacts.HandleContactStatus("c0002", "Out for lunch");
  contacts.HandleContactRemoved("c0004");
  contacts.HandleContactOnline("c0001", "", "");
  EXPECT_TRUE(Take().isEmpty());
  // The waiting events have not touched the single old record yet.
  EXPECT_EQ(contacts.Buddies().Count(), 1);

  // One load step reads a single slice, which is not enough for the whole list.
  clock.Advance(TContactsController::kLoadStepMs);
  EXPECT_TRUE(contacts.ListLoading()); // one slice per turn of the event loop
  EXPECT_EQ(contacts.Buddies().Count(), 1);
  clock.Advance(100);
  EXPECT_FALSE(contacts.ListLoading());
  // The load notices come first, then the waiting events in the order they arrived; removing c0004
  // produces no output.
  EXPECT_EQ(Take(),
            QStringList({"ContactListLoaded", "RequestStatusHistory", "RequestContactStates",
                         "pm c0000 0 '' 1", "alert offline c0000", "pm c0002 1 'Out for lunch' 0",
                         "pm c0001 1 '' 1", "alert online c0001"}));
  // 4,001 items minus the removed c0004 gives 4,000.
  EXPECT_EQ(contacts.Buddies().Count(), 4000);
  // There are 2,001 even numbers from 0 to 4,000. Taking off c0000 (now offline) and c0004
  // (removed) and adding c0001 (now online) gives 2,000.
  EXPECT_EQ(contacts.CounterText(), "Online: 2000/4000");
  const QStringList rows = Rows();
  ASSERT_EQ(rows.size(), 4000);
  EXPECT_EQ(rows[0], "c0000");
  EXPECT_EQ(rows[1], "c0001");
  EXPECT_EQ(rows[2], "c0002\nOut for lunch");
  EXPECT_EQ(rows[3], "c0003");
  // c0004 was removed, so row 4 holds c0005, and from then on row r holds the name c(r+1).
  EXPECT_EQ(rows[4], "c0005");
  EXPECT_EQ(rows[3999], "c4000");
  for (int row = 5; row < 4000; ++row)
    ASSERT_EQ(rows[row], QStringLiteral("c%1").arg(row + 1, 4, 10, QLatin1Char('0')));
  EXPECT_FALSE(contacts.Buddies().Find("c0000")->online);
  // Once the list is read no timer stays running.
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST_F(ContactsController, ANewListReplacesOneStillBeingRead) {
  Load({Item("ann", "-", false)});
  Take();
  std::vector<TKivoraRPCBuddyItem> many;
  for (int i = 0; i < 2500; ++i)
    many.push_back(Item(QStringLiteral("m%1").arg(i), "-", false));
  // 2,500 items are enough to be read in slices.
  Load(many);
  contacts.HandleContactOnline("ann", "", ""); // waits for the long list
  EXPECT_TRUE(Take().isEmpty());
  // The short list comes before the long one is done: the waiting event acts
  // on the records in place, then the short list replaces them at once.
  Load({Item("bob", "-", true)});
  EXPECT_FALSE(contacts.ListLoading());
  EXPECT_EQ(Take(), QStringList({"pm ann 1 '' 1", "alert online ann", "ContactListLoaded",
                                 "RequestStatusHistory", "RequestContactStates"}));
  EXPECT_EQ(Rows(), QStringList{"bob"});
  // The abandoned slice reading does not resume and bring the long list back.
  clock.Advance(100);
  EXPECT_EQ(Rows(), QStringList{"bob"});
  EXPECT_TRUE(Take().isEmpty());
}

TEST_F(ContactsController, ALongChatListIsReadInSlicesToo) {
  QStringList lines;
  // 2,001 chat lines are enough to be read in slices.
  for (int i = 0; i < 2001; ++i)
    lines << QStringLiteral("1n%1").arg(i, 4, 10, QLatin1Char('0'));
  contacts.HandleContactList(lines);
  EXPECT_TRUE(contacts.ListLoading());
  EXPECT_EQ(contacts.Model().rowCount(), 0);
  clock.Advance(10);
  EXPECT_FALSE(contacts.ListLoading());
  EXPECT_EQ(contacts.CounterText(), "Online: 2001/2001");
  EXPECT_EQ(Rows().first(), "n0000");
  EXPECT_EQ(Rows().last(), "n2000");
  // The last-online request still follows 5,000 ms and 20 ms after the list.
  clock.Advance(5000 + 20);
  EXPECT_EQ(Take(), QStringList{"RequestLastOnline"});
}
