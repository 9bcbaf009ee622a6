// Contact requests and offline messages, with alice signed in to
// kivora-localnet: what reaches the user, what is answered, and how the local
// list follows the contact server.

#include "shell/session_fixture.h"

#include "shell/CContactRequests.h"
#include "shell/CContactsController.h"
#include "shell/COfflineMessages.h"

#include <QSignalSpy>

namespace {

// Opcodes the tests look for among the commands sent on the contact connection. The contact-states
// request serves as the marker in SentSoFar and is removed from its results.
constexpr std::uint8_t kAddContact = 0x55, kDenyRequest = 0x57, kRequestStates = 0x9E;

// SetUp creates the session and gives it a pointer to prefs, so a test can change prefs later and
// the session sees the change. It builds the request and offline-message handlers before signing
// in, collects every errorRaised text into errors, and requires both connections to be up.
class ContactRequestsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    session->SetPreferences(&prefs);
    requests = std::make_unique<TContactRequests>(*session);
    offline = std::make_unique<TOfflineMessages>(*session);
    QObject::connect(requests.get(), &TContactRequests::errorRaised,
                     [this](const QString &text) { errors.append(text); });
    SignIn();
    ASSERT_TRUE(BothConnected());
  }

  // Every command alice sent on the contact server up to now, once a marker
  // sent last has arrived there (so nothing sent before it is still on the way).
  QList<TReceivedCommand> SentSoFar() {
    // Counts how many marker commands the contact server has received from the signed-in user so
    // far.
    const auto count = [this] {
      int n = 0;
      for (const TReceivedCommand &c :
           net->CommandsOf(TServerRole::Contact, QStringLiteral("alice")))
        n += c.opcode == kRequestStates;
      return n;
    };
    const int before = count();
    // Sends one marker and waits until the server has one more than before. Each call adds a
    // marker, and the filter below drops all of them.
    session->CMClient().RequestContactStates();
    EXPECT_TRUE(Pump([&] { return count() > before; }));
    QList<TReceivedCommand> sent;
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Contact, QStringLiteral("alice")))
      if (c.opcode != kRequestStates)
        sent.append(c);
    return sent;
  }
  // Formats the first two fields of each matching command as "first|second". A missing field reads
  // as empty, so an add without a message appears as "name|".
  QStringList Sent(std::uint8_t opcode) {
    QStringList out;
    for (const TReceivedCommand &c : SentSoFar())
      if (c.opcode == opcode)
        out.append(c.fields.value(0) + u'|' + c.fields.value(1));
    return out;
  }
  bool Listed(const QString &name) { return session->Contacts().Buddies().Contains(name); }
  // A server message to alice on one of her connections.
  void ServerSends(TServerRole role, std::uint8_t opcode, const QStringList &fields) {
    // A fatal assertion here returns from this helper only, but it still marks the test failed.
    ASSERT_TRUE(net->SendTo(role, QStringLiteral("alice"), opcode, fields));
  }

  TPreferences prefs;
  std::unique_ptr<TContactRequests> requests;
  std::unique_ptr<TOfflineMessages> offline;
};

// A pending request answers at most once. Accepting and then closing sends one add and lists the
// person. Closing twice and then refusing sends one denial. The add command carries an empty
// second field.
TEST_F(ContactRequestsTest, ARequestIsAnsweredExactlyOnce) {
  QSignalSpy arrived(requests.get(), &TContactRequests::requestArrived);
  net->AddContactAs(QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("hi, it's bob"));
  ASSERT_TRUE(Pump([&] { return arrived.count() == 1; }));
  EXPECT_EQ(arrived[0][0].toString(), QStringLiteral("bob"));
  EXPECT_EQ(arrived[0][1].toString(), QStringLiteral("hi, it's bob"));

  // "Yes, Add Them!" and then the window closing: one add, no denial.
  TPendingRequest yes(*requests, QStringLiteral("bob"), QStringLiteral("hi, it's bob"));
  yes.Accept();
  yes.Closed();
  EXPECT_TRUE(yes.Answered());
  EXPECT_TRUE(Listed(QStringLiteral("bob")));
  // Closed unanswered, and again: one denial.
  TPendingRequest closed(*requests, QStringLiteral("carol"), QString());
  closed.Closed();
  closed.Closed();
  closed.Refuse();
  EXPECT_EQ(Sent(kAddContact), QStringList{QStringLiteral("bob|")});
  EXPECT_EQ(Sent(kDenyRequest), QStringList{QStringLiteral("carol|")});
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Each case sends a request through the chat connection and waits for contactRequestReceived,
// which fires in every case. The user is asked only in the plain case. Reject-all or game mode
// sends an immediate denial, and a blocked sender or an existing contact gets nothing. Sent
// returns every denial since sign-in, so the expected count is a running total.
TEST_F(ContactRequestsTest, WhatAnIncomingRequestLeadsTo) {
  enum TOutcome { Asked, DeniedAtOnce, Nothing };
  const struct {
    const char *name;
    bool rejectAll, gameMode, blocked, contact;
    TOutcome outcome;
  } cases[] = {
      {"plain", false, false, false, false, Asked},
      {"reject all", true, false, false, false, DeniedAtOnce},
      {"game mode", false, true, false, false, DeniedAtOnce},
      {"blocked", false, false, true, false, Nothing},
      {"already a contact", false, false, false, true, Nothing},
  };
  QSignalSpy arrived(requests.get(), &TContactRequests::requestArrived);
  QSignalSpy received(session.get(), &TSessionSupervisor::contactRequestReceived);
  int denials = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString from = QStringLiteral("carol");
    prefs.reqReject = c.rejectAll;
    // The block list is cleared in every case so that only the current case decides whether the
    // sender is blocked.
    prefs.blockList = {};
    if (c.blocked)
      prefs.blockList.Block(from, QStringLiteral("alice"));
    if (session->OwnStatus().GameMode() != c.gameMode) {
      clock.Advance(2000); // Game Mode turns at most once in 2 s
      session->OwnStatus().ToggleGameMode();
    }
    if (c.contact)
      session->Contacts().AddLocalContact(from);
    arrived.clear();
    received.clear();
    // The chat connection brings requests too.
    ServerSends(TServerRole::Chat, 0x62, {from, QStringLiteral("let me in")});
    ASSERT_TRUE(Pump([&] { return received.count() == 1; }));
    const QStringList sent = Sent(kDenyRequest);
    EXPECT_EQ(arrived.count(), c.outcome == Asked ? 1 : 0);
    denials += c.outcome == DeniedAtOnce ? 1 : 0;
    EXPECT_EQ(sent.size(), denials);
    // Removes the contact again so later cases start with a sender who is not a contact.
    if (c.contact)
      session->Contacts().HandleContactRemoved(from);
  }
}

// The own name is refused in any case ("ALICE"), and a listed contact is refused regardless of
// case ("Bob" against "bob"). Each refusal raises its own error text in order, and no add command
// is sent.
TEST_F(ContactRequestsTest, AddingRefusesTheOwnNameInAnyCaseAndAListedContact) {
  EXPECT_FALSE(requests->AddContact(QStringLiteral("ALICE"), QStringLiteral("me")));
  session->Contacts().AddLocalContact(QStringLiteral("Bob"));
  EXPECT_FALSE(requests->AddContact(QStringLiteral("bob"), QString()));
  EXPECT_EQ(errors, (QStringList{QStringLiteral("You cannot add yourself!"),
                                 QStringLiteral("That person is already on your contact list!")}));
  EXPECT_FALSE(Listed(QStringLiteral("alice")));
  EXPECT_TRUE(Sent(kAddContact).isEmpty());
}

// An add lists the person and emits contactEntered before the server answers. The server's "no
// such user" reply then raises an error and removes the person. The add command carries the name
// and the message.
TEST_F(ContactRequestsTest, AnAddIsListedAtOnceAndLeavesWhenTheUserDoesNotExist) {
  QSignalSpy entered(requests.get(), &TContactRequests::contactEntered);
  ASSERT_TRUE(requests->AddContact(QStringLiteral("nobody"), QStringLiteral("hello?")));
  EXPECT_TRUE(Listed(QStringLiteral("nobody")));
  EXPECT_EQ(entered.count(), 1);
  // kivora-localnet answers "no such user".
  ASSERT_TRUE(Pump([&] { return !errors.isEmpty(); }));
  EXPECT_EQ(errors, QStringList{QStringLiteral(
                        "You have attempted to add buddy: nobody - This user does not exist.")});
  EXPECT_FALSE(Listed(QStringLiteral("nobody")));
  EXPECT_EQ(Sent(kAddContact), QStringList{QStringLiteral("nobody|hello?")});
}

TEST_F(ContactRequestsTest, ADenialDropsThePersonAndIsShown) {
  QSignalSpy denied(requests.get(), &TContactRequests::requestDenied);
  ASSERT_TRUE(requests->AddContact(QStringLiteral("bob"), QString()));
  // The server sends the denial with the same opcode value that the client uses for its own
  // denial.
  ServerSends(TServerRole::Contact, 0x57, {QStringLiteral("bob")});
  ASSERT_TRUE(Pump([&] { return denied.count() == 1; }));
  EXPECT_EQ(denied[0][0].toString(), QStringLiteral("bob"));
  EXPECT_FALSE(Listed(QStringLiteral("bob")));
}

// A refusal (0xBF) names an action and a person, and each action that is recognised raises the
// same refused text. Matching ignores case ("ADD", "Remove"). A refused add removes the person, a
// refused removal restores the person, a refused denial restores no one, and a refused accept
// takes the person out. The unknown word adds no fourth error, so four texts arrive for five
// refusals.
TEST_F(ContactRequestsTest, ARefusedActionIsUndone) {
  const QString refused = QStringLiteral(
      "Unfortunately that action cannot be completed at this time. Please wait for the Contact "
      "Management system to fully initialize and try again.");
  QSignalSpy entered(requests.get(), &TContactRequests::contactEntered);
  // An add: the person entered at once leaves again, history and all.
  ASSERT_TRUE(requests->AddContact(QStringLiteral("bob"), QString()));
  ServerSends(TServerRole::Contact, 0xBF, {QStringLiteral("ADD"), QStringLiteral("bob")});
  ASSERT_TRUE(Pump([&] { return errors.size() == 1; }));
  EXPECT_FALSE(Listed(QStringLiteral("bob")));

  // A removal: the person taken out comes back.
  session->Contacts().AddLocalContact(QStringLiteral("dave"));
  // The person is removed locally first, so that the refusal below has a removal to undo.
  session->Contacts().RemoveContactByUser(QStringLiteral("dave"));
  ASSERT_FALSE(Listed(QStringLiteral("dave")));
  entered.clear();
  ServerSends(TServerRole::Contact, 0xBF, {QStringLiteral("Remove"), QStringLiteral("dave")});
  ASSERT_TRUE(Pump([&] { return errors.size() == 2; })) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(Listed(QStringLiteral("dave")));
  EXPECT_EQ(entered.count(), 1);

  // A denial took no one off the list: nothing comes back. An unknown word
  // changes nothing and says nothing.
  ServerSends(TServerRole::Contact, 0xBF, {QStringLiteral("deny"), QStringLiteral("erin")});
  ServerSends(TServerRole::Contact, 0xBF, {QStringLiteral("rename"), QStringLiteral("frank")});
  ServerSends(TServerRole::Contact, 0xBF, {QStringLiteral("accept"), QStringLiteral("dave")});
  ASSERT_TRUE(Pump([&] { return errors.size() == 4; }));
  EXPECT_EQ(errors, (QStringList{refused, refused, refused, refused}));
  EXPECT_FALSE(Listed(QStringLiteral("erin")));
  EXPECT_FALSE(Listed(QStringLiteral("frank")));
  EXPECT_FALSE(Listed(QStringLiteral("dave"))) << "a refused accept takes the person out again";
}

// After logging out of the contact server, both CanAddContact and AddContact refuse and each
// raises one error. Only the first text is checked.
TEST_F(ContactRequestsTest, WithoutTheContactConnectionNothingIsSent) {
  session->CMClient().Logout();
  ASSERT_TRUE(Pump([&] { return !session->CMClient().IsConnected(); }));
  EXPECT_FALSE(requests->CanAddContact());
  EXPECT_FALSE(requests->AddContact(QStringLiteral("bob"), QString()));
  EXPECT_FALSE(Listed(QStringLiteral("bob")));
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[0], QStringLiteral("Please wait while Kivora Messenger connects to the contact "
                                      "management server to perform this action."));
}

// ---------------------------------------------------------------- offline messages

TEST_F(ContactRequestsTest, AnOfflineMessageWithoutTimeIsListedWithItsArrival) {
  // Anyone may send private messages here, so the sender is accepted without being a contact.
  prefs.pms = TWhoRule::Anyone;
  QSignalSpy shown(offline.get(), &TOfflineMessages::showWanted);
  clock.Advance(60000);
  const QDateTime arrival = clock.Now();
  // Day 0 (no time), garbage, and a real time: 45306.5 days is 15 January 2024, 12:00 UTC.
  ServerSends(TServerRole::Chat, 0x82,
              {QStringLiteral("bob"), QStringLiteral("0"), QStringLiteral("one")});
  ServerSends(TServerRole::Chat, 0x82,
              {QStringLiteral("bob"), QStringLiteral("x"), QStringLiteral("two")});
  ServerSends(TServerRole::Chat, 0x82,
              {QStringLiteral("bob"), QStringLiteral("45306.5"), QStringLiteral("three")});
  ASSERT_TRUE(Pump([&] { return offline->Messages().size() == 3; }));
  // The messages with time "0" and "x" both take the fake clock's time at arrival.
  EXPECT_EQ(offline->Messages()[0].sent, arrival);
  EXPECT_EQ(offline->Messages()[1].sent, arrival);
  EXPECT_EQ(offline->Messages()[2].sent.toUTC(),
            QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(offline->Messages()[2].text, QStringLiteral("three"));
  // showWanted fires once for each message that is kept.
  EXPECT_EQ(shown.count(), 3);
}

// Offline messages follow the private-message rule. Contacts-only drops a stranger and keeps a
// contact. Anyone keeps a stranger but still drops a blocked sender. Game mode drops even a
// contact's message, so two texts remain.
TEST_F(ContactRequestsTest, OfflineMessagesFollowThePrivateMessageRule) {
  // Contacts only (the default): a stranger's message is dropped.
  session->Contacts().AddLocalContact(QStringLiteral("bob"));
  prefs.blockList.Block(QStringLiteral("dave"), QStringLiteral("alice"));
  offline->HandleOfflineMessage(QStringLiteral("carol"), clock.Now(), QStringLiteral("stranger"));
  offline->HandleOfflineMessage(QStringLiteral("bob"), clock.Now(), QStringLiteral("contact"));
  prefs.pms = TWhoRule::Anyone;
  offline->HandleOfflineMessage(QStringLiteral("dave"), clock.Now(), QStringLiteral("blocked"));
  offline->HandleOfflineMessage(QStringLiteral("carol"), clock.Now(), QStringLiteral("anyone"));
  // The fake clock moves on so that the game-mode toggle is not refused.
  clock.Advance(2000);
  session->OwnStatus().ToggleGameMode();
  offline->HandleOfflineMessage(QStringLiteral("bob"), clock.Now(), QStringLiteral("gaming"));
  QStringList texts;
  for (const TMsgContainer &m : offline->Messages())
    texts.append(m.text);
  EXPECT_EQ(texts, (QStringList{QStringLiteral("contact"), QStringLiteral("anyone")}));
}

// At the first sign-in the messages can come before the contact list: a
// contact's message waits for the list instead of being dropped as a
// stranger's; once a list has come, the rule is final at once.
TEST_F(ContactRequestsTest, OfflineMessagesBeforeTheFirstContactListWaitForIt) {
  // A new handler that has not yet seen a contact list holds every message. When listLoaded
  // arrives, the held messages are judged: the stranger's is dropped, and the contact's is kept
  // with its original time. After that first list, a refusal is immediate and a later list does
  // not bring the message back.
  TOfflineMessages early(*session);
  const QDateTime sent(QDate(2024, 1, 10), QTime(9, 0));
  early.HandleOfflineMessage(QStringLiteral("carol"), sent, QStringLiteral("stranger"));
  early.HandleOfflineMessage(QStringLiteral("dave"), sent, QStringLiteral("from a contact"));
  EXPECT_TRUE(early.Messages().isEmpty());

  session->Contacts().AddLocalContact(QStringLiteral("dave"));
  emit session->Contacts().listLoaded();
  ASSERT_EQ(early.Messages().size(), 1);
  EXPECT_EQ(early.Messages()[0].text, QStringLiteral("from a contact"));
  EXPECT_EQ(early.Messages()[0].sent, sent);

  early.HandleOfflineMessage(QStringLiteral("erin"), sent, QStringLiteral("too late"));
  session->Contacts().AddLocalContact(QStringLiteral("erin"));
  emit session->Contacts().listLoaded();
  EXPECT_EQ(early.Messages().size(), 1) << "after the first list a refusal is final";
}

// Rows are kept in arrival order, so row 3 is the "second" message, and RespondTo answers its
// sender. It first delivers the separator text as not offline, with an invalid time that formats
// as empty. It then delivers every message whose sender matches regardless of case, oldest first,
// each with its own spelling of the name. Row 4 does not exist, so nothing is delivered.
TEST_F(ContactRequestsTest, RespondDeliversTheSendersMessagesOldestFirstAfterOneSeparator) {
  prefs.pms = TWhoRule::Anyone;
  const QDateTime t1(QDate(2024, 1, 10), QTime(9, 0)), t2(QDate(2024, 1, 11), QTime(9, 0)),
      t3(QDate(2024, 1, 12), QTime(9, 0));
  offline->HandleOfflineMessage(QStringLiteral("bob"), t3, QStringLiteral("third"));
  offline->HandleOfflineMessage(QStringLiteral("carol"), t2, QStringLiteral("carol's"));
  offline->HandleOfflineMessage(QStringLiteral("Bob"), t1, QStringLiteral("first"));
  offline->HandleOfflineMessage(QStringLiteral("bob"), t2, QStringLiteral("second"));
  QStringList delivered;
  offline->DeliverToConversation = [&](const QString &to, const QString &text, bool isOffline,
                                       const QDateTime &sent) {
    delivered.append(to + u'|' + text + u'|' + (isOffline ? u'1' : u'0') + u'|' +
                     sent.toString(Qt::ISODate));
  };
  offline->RespondTo(3);
  EXPECT_EQ(delivered, (QStringList{QStringLiteral("bob|\x03|0|"),
                                    QStringLiteral("Bob|first|1|2024-01-10T09:00:00"),
                                    QStringLiteral("bob|second|1|2024-01-11T09:00:00"),
                                    QStringLiteral("bob|third|1|2024-01-12T09:00:00")}));
  EXPECT_EQ(offline->Messages().size(), 4) << "the rows stay";
  delivered.clear();
  offline->RespondTo(4);
  EXPECT_TRUE(delivered.isEmpty());
}

} // namespace
