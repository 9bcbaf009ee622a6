// The contact server against raw frames: requests, answers, presence.

#include "RawClient.h"

#include <gtest/gtest.h>

namespace {

// Some requests and replies share a value (deny and denied 0x57, history 0x95); which one is meant
// depends on the direction.
constexpr std::uint8_t kAdd = 0x55, kRemove = 0x58, kDeny = 0x57, kSetStatus = 0x31,
                       kRequestStates = 0x9E, kRequestHistory = 0x95;
constexpr std::uint8_t kRequestReceived = 0x62, kDenied = 0x57, kAddFailed = 0x63, kStatus = 0x66,
                       kRemoved = 0x93, kHistory = 0x95, kLoggedInElsewhere = 0xA1,
                       kOnlineEx = 0xBB, kOffline = 0xBC, kListChanged = 0xBE,
                       kActionRefused = 0xBF;

// alice and bob become contacts: alice asks, bob (on the contact server) accepts.
void BecomeContacts(TRawClient &alice, TRawClient &bob) {
  // "Bob" is matched without regard to case, and the request names the sender as the signed-in
  // "alice".
  alice.Send(kAdd, {QStringLiteral("Bob"), QStringLiteral("it's alice")});
  std::optional<TMessage> request = bob.WaitFor(kRequestReceived);
  // An ASSERT inside this void helper returns only from the helper, so the calling test goes on
  // after a failure here.
  ASSERT_TRUE(request);
  EXPECT_EQ(request->fields, (QStringList{QStringLiteral("alice"), QStringLiteral("it's alice")}));
  // Accepting is bob adding alice back with an empty message; both sides then get 0xBE.
  bob.Send(kAdd, {QStringLiteral("alice"), QString()});
  EXPECT_TRUE(alice.WaitFor(kListChanged));
  EXPECT_TRUE(bob.WaitFor(kListChanged));
}

TEST(LocalNetContacts, AcceptedContactsSeeEachOthersPresenceAndStatus) {
  TLocalNetFixture f;
  auto aliceCm = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bobCm = f.Contact(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(aliceCm && bobCm);
  BecomeContacts(*aliceCm, *bobCm);

  auto aliceChat = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(aliceChat);
  // bob's 0xBB is awaited only after alice signs in to chat; its fields are name, picture address,
  // the extension from Picture=alice.png, and "-" for a status she has not set.
  std::optional<TMessage> online = bobCm->WaitFor(kOnlineEx);
  ASSERT_TRUE(online);
  ASSERT_EQ(online->fields.size(), 4);
  EXPECT_EQ(online->fields[0], QStringLiteral("alice"));
  EXPECT_TRUE(online->fields[1].contains(QStringLiteral("/display-pics/alice")));
  EXPECT_EQ(online->fields[2], QStringLiteral(".png"));
  EXPECT_EQ(online->fields[3], QStringLiteral("-"));

  aliceCm->Send(kSetStatus, {QStringLiteral("Out for lunch")});
  std::optional<TMessage> status = bobCm->WaitFor(kStatus);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->fields,
            (QStringList{QStringLiteral("alice"), QStringLiteral("Out for lunch")}));
  aliceCm->Send(kSetStatus, {QStringLiteral("Idle")});
  status = bobCm->WaitFor(kStatus);
  ASSERT_TRUE(status);
  // A status of "Idle" comes back with something after "Idle-", which is not checked here.
  EXPECT_TRUE(status->fields.value(1).startsWith(QStringLiteral("Idle-")));

  bobCm->Send(kRequestHistory, {});
  std::optional<TMessage> history = bobCm->WaitFor(kHistory);
  ASSERT_TRUE(history);
  // The history holds one entry, for "Out for lunch" but not for Idle; only its start and end are
  // checked.
  ASSERT_EQ(history->fields.size(), 1) << "only texts the user wrote enter the history";
  EXPECT_TRUE(history->fields[0].startsWith(QStringLiteral("alice\x1B")));
  EXPECT_TRUE(history->fields[0].endsWith(QStringLiteral("\x1BOut for lunch")));

  bobCm->Send(kRequestStates, {});
  EXPECT_TRUE(bobCm->WaitFor(kOnlineEx));
  // Going invisible looks like going offline; the last-online time is kept.
  aliceChat->Send(0x69, {QStringLiteral("INVISIBLE")});
  std::optional<TMessage> offline = bobCm->WaitFor(kOffline);
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->fields, QStringList{QStringLiteral("alice")});
  EXPECT_TRUE(f.net->Store().LastOnline(QStringLiteral("alice")).has_value());

  // Removing ends the contact on both sides.
  bobCm->Send(kRemove, {QStringLiteral("ALICE")});
  std::optional<TMessage> removed = aliceCm->WaitFor(kRemoved);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->fields, QStringList{QStringLiteral("bob")});
  EXPECT_FALSE(f.net->Store().ContactState(QStringLiteral("alice"), QStringLiteral("bob")));
}

TEST(LocalNetContacts, RequestsAndDenialsWaitForAnOfflineAccount) {
  TLocalNetFixture f;
  auto alice = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);
  alice->Send(kAdd, {QStringLiteral("carol"), QStringLiteral("remember me?")});
  // An unknown name fails at once with 0xAD-free 0x63 naming it, while carol, who exists but is
  // offline, gets her request kept.
  alice->Send(kAdd, {QStringLiteral("nobody"), QString()});
  std::optional<TMessage> failed = alice->WaitFor(kAddFailed);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->fields, QStringList{QStringLiteral("nobody")});
  alice.reset();

  // After Restart, carol receives alice's request at sign-in, so it was kept in the data folder.
  f.Restart();
  auto carol = f.Contact(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(carol);
  std::optional<TMessage> request = carol->WaitFor(kRequestReceived);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->fields,
            (QStringList{QStringLiteral("alice"), QStringLiteral("remember me?")}));
  // Denying a request that nobody made changes nothing; the real one is kept
  // for alice, who is offline.
  carol->Send(kDeny, {QStringLiteral("bob")});
  carol->Send(kDeny, {QStringLiteral("alice")});
  // The real denial clears the stored request; it is polled because the store changes only once
  // the server has handled the frame.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !f.net->Store().Request(QStringLiteral("alice"), QStringLiteral("carol")); },
      3000));
  EXPECT_FALSE(f.net->Store().ContactState(QStringLiteral("alice"), QStringLiteral("carol")));

  auto back = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(back);
  // alice was offline when denied, so the denial comes at her next contact sign-in.
  std::optional<TMessage> denied = back->WaitFor(kDenied);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->fields, QStringList{QStringLiteral("carol")});
  // A second contact sign-in replaces the first.
  auto again = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(again);
  EXPECT_TRUE(back->WaitFor(kLoggedInElsewhere));
  // The replacing connection does not get the denial again.
  EXPECT_FALSE(again->Got(kDenied)) << "a denial is delivered once";
}

TEST(LocalNetContacts, DemoAccountAcceptsRequestsAndAnswersMessages) {
  TLocalNetFixture f;
  auto aliceCm = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto aliceChat = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(aliceCm && aliceChat);
  // "kivi" finds Kivi; the demo account accepts at once, so 0xBE and then 0xBB arrive, with its
  // Status as field 3.
  aliceCm->Send(kAdd, {QStringLiteral("kivi"), QStringLiteral("hello")});
  EXPECT_TRUE(aliceCm->WaitFor(kListChanged));
  std::optional<TMessage> online = aliceCm->WaitFor(kOnlineEx);
  ASSERT_TRUE(online);
  EXPECT_EQ(online->fields.value(0), QStringLiteral("Kivi"));
  EXPECT_EQ(online->fields.value(3), QStringLiteral("Here to help"));

  // A chat message to Kivi brings a typing notice and then an answer that contains the question,
  // awaited in that order.
  aliceChat->Send(0x68, {QStringLiteral("Kivi"), QStringLiteral("how does this work?")});
  std::optional<TMessage> typing = aliceChat->WaitFor(0x71);
  std::optional<TMessage> answer = aliceChat->WaitFor(0x68);
  ASSERT_TRUE(typing && answer);
  EXPECT_EQ(typing->fields, (QStringList{QStringLiteral("Kivi"), QStringLiteral("1")}));
  EXPECT_EQ(answer->fields.value(0), QStringLiteral("Kivi"));
  EXPECT_TRUE(answer->fields.value(1).contains(QStringLiteral("how does this work?")));
}

TEST(LocalNetContacts, WhileWarmingUpEveryContactActionIsRefusedAndNothingChanges) {
  TLocalNetFixture f;
  f.options.contactWarmupMs = 30000;
  // UseVirtualClock restarts the network with the warm-up option set, and its timers move only
  // through clock.Advance.
  TVirtualClock &clock = f.UseVirtualClock();
  ASSERT_TRUE(f.started);
  auto alice = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);
  // The request from bob is created by script, so there is a request for alice to accept.
  f.net->AddContactAs(QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("hi"));
  ASSERT_TRUE(alice->WaitFor(kRequestReceived));

  // Adding the one who asked is accepting; the word says which.
  const struct {
    std::uint8_t opcode;
    const char *name;
    const char *word;
  } actions[] = {{kAdd, "bob", "accept"},
                 {kAdd, "carol", "add"},
                 {kRemove, "bob", "remove"},
                 {kDeny, "bob", "deny"}};
  // Each action is refused with 0xBF carrying its word and the name, as it arrives.
  for (const auto &a : actions) {
    alice->Send(a.opcode, {QString::fromLatin1(a.name), QString()});
    std::optional<TMessage> refused = alice->WaitFor(kActionRefused);
    ASSERT_TRUE(refused) << a.word;
    EXPECT_EQ(refused->fields,
              (QStringList{QString::fromLatin1(a.word), QString::fromLatin1(a.name)}));
  }
  // After the four refusals, bob's request is still pending, no request to carol exists, and no
  // contact was made.
  EXPECT_TRUE(f.net->Store().Request(QStringLiteral("bob"), QStringLiteral("alice")));
  EXPECT_FALSE(f.net->Store().Request(QStringLiteral("alice"), QStringLiteral("carol")));
  EXPECT_FALSE(f.net->Store().ContactState(QStringLiteral("alice"), QStringLiteral("bob")));

  // Once warm, the same accept goes through.
  clock.Advance(30000);
  alice->Send(kAdd, {QStringLiteral("bob"), QString()});
  EXPECT_TRUE(alice->WaitFor(kListChanged));
  // The count stays at 4: the accept after the warm-up brought no refusal.
  EXPECT_EQ(alice->Count(kActionRefused), 4);
}

TEST(LocalNetContacts, ARequestWithoutMessageStillReachesThePerson) {
  TLocalNetFixture f;
  auto alice = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Contact(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(alice && bob);
  // An empty last field cannot travel; clients drop the request with one field.
  alice->Send(kAdd, {QStringLiteral("bob"), QString()});
  std::optional<TMessage> request = bob->WaitFor(kRequestReceived);
  ASSERT_TRUE(request);
  // The empty message arrives as a single space.
  EXPECT_EQ(request->fields, (QStringList{QStringLiteral("alice"), QStringLiteral(" ")}));
}

} // namespace
