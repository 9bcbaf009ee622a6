// The main window: sign-in, both connections and their supervision, own
// status and idle, exit. Against kivora-localnet in process, on the virtual
// clock.

#include "messenger_fixture.h"

#include "common/CIniFile.h"
#include "protocol/CKivoraCMClient.h"
#include "shell/CContactsController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

// RememberAccount with true as its third argument stores alice with automatic sign-in. The new
// window therefore fills in the account and starts signing in on its own timer.
TEST_F(MessengerTest, SignsInByItselfWithTheRememberedAccount) {
  RememberAccount(QStringLiteral("alice"), QStringLiteral("alice-pw"), true);
  CreateWindow();
  EXPECT_EQ(window->cbUsername->currentText(), QStringLiteral("alice"));
  EXPECT_EQ(window->edPassword->text(), QStringLiteral("alice-pw"));
  EXPECT_TRUE(window->cbAutoLogin->isChecked());

  // At 1,999 ms no locator connection exists yet. One more millisecond reaches the 2,000 ms mark
  // and the whole chain runs: locator, chat sign-in, gatekeeper and contact connection.
  clock.Advance(1999);
  EXPECT_TRUE(Connects(Locator).isEmpty()) << "the automatic sign-in waits 2,000 ms";
  clock.Advance(1);
  ASSERT_TRUE(BothConnected());
  EXPECT_EQ(window->StatusText(), QStringLiteral("Logged In!"));
  EXPECT_EQ(window->pcPages->currentWidget(), window->tsMsgr);
  EXPECT_FALSE(window->paCMStatus->isVisibleTo(window.get()));
  EXPECT_EQ(window->miLogin->text(), QStringLiteral("Logout"));
  EXPECT_TRUE(net->IsOnline(QStringLiteral("alice")));
  // Exactly one gatekeeper request is made, and its answer, carrying the contact server's port, is
  // kept in CachedGatekeeper for later reconnects.
  EXPECT_EQ(Connects(Gatekeeper1).size(), 1);
  EXPECT_EQ(window->CachedGatekeeper()->port, QString::number(contactPort));

  // The debug log must record the user name and the located chat server, and must never contain
  // the password.
  const QString log = DebugLog();
  EXPECT_TRUE(log.contains(QStringLiteral("] Login Called: Username = alice Server = 127.0.0.1:") +
                           QString::number(chatPort)))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("] Connected\n")));
  EXPECT_FALSE(log.contains(QStringLiteral("alice-pw")));
}

// A refused password ends in one error message and a disconnected status with the reconnect timer
// off. Ten seconds of virtual time then bring no second locator request.
TEST_F(MessengerTest, AWrongPasswordIsReportedAndNotRetried) {
  CreateWindow();
  SignIn(QStringLiteral("alice"), QStringLiteral("wrong"));
  ASSERT_TRUE(Pump([this] { return !errors.isEmpty(); }));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Incorrect username and/or password!")});
  ASSERT_TRUE(Pump([this] { return window->StatusText() == QStringLiteral("Disconnected!"); }));
  EXPECT_FALSE(window->tiReconnect->Enabled());
  EXPECT_EQ(window->pcPages->currentWidget(), window->tsLogin);
  clock.Advance(10000);
  // qWait lets pending socket events be processed in real time before the connections are counted.
  QTest::qWait(50);
  EXPECT_EQ(Connects(Locator).size(), 1) << "no second attempt";

  // The next sign-in by the user clears the refusal.
  SignIn();
  EXPECT_TRUE(BothConnected());
}

// After StopNet both connections drop. The window returns to the sign-in page, starts the
// reconnect and contact check timers, logs a 3,000 ms wait, and tells the open room window it was
// disconnected.
TEST_F(MessengerTest, ReconnectsBothConnectionsAfterTheServerWentAwayAndRejoinsTheRoom) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  room->SetRoomName(QStringLiteral("Lobby"));
  room->show();

  StopNet();
  ASSERT_TRUE(Pump([this] { return window->tiReconnect->Enabled(); }));
  EXPECT_EQ(window->pcPages->currentWidget(), window->tsLogin);
  EXPECT_TRUE(window->tiCMCheck->Enabled());
  EXPECT_TRUE(room->InformationLines().contains(QStringLiteral("You have been disconnected.")));
  EXPECT_TRUE(DebugLog().contains(QStringLiteral("] Reconnect Called - Wait: 3000ms")));
  StartNet();

  // The count is taken after the network restarts, so only the reconnect's own lookup is counted.
  // Nothing is sent at 3,999 ms, and one new lookup appears at 4,000 ms.
  const int lookups = Connects(Locator).size();
  clock.Advance(3999);
  EXPECT_EQ(Connects(Locator).size(), lookups);
  clock.Advance(1);
  EXPECT_EQ(Connects(Locator).size(), lookups + 1) << "every attempt locates the server afresh";
  ASSERT_TRUE(Pump([this] { return window->SignedIn(); }));
  EXPECT_FALSE(window->tiCMCheck->Enabled());
  EXPECT_TRUE(DebugLog().contains(QStringLiteral("] Reconnect Fire. Active = False AlreadyConnected = False")));

  // One more second of virtual time passes before the room window reports the sign-in and rejoins,
  // seen as alice among the Lobby members on the test network.
  clock.Advance(1000);
  EXPECT_TRUE(room->InformationLines().contains(
      QStringLiteral("Logged into the Kivora Messenger network.")));
  EXPECT_TRUE(Pump([this] {
    return net->RoomMembers(QStringLiteral("Lobby")).contains(QStringLiteral("alice"));
  }));

  // The contact side came back with the chat sign-in, on the cached answer,
  // and fetches the list again a little later.
  EXPECT_TRUE(BothConnected());
  // The contact connection came back without a second gatekeeper request, reusing the cached
  // answer.
  EXPECT_EQ(Connects(Gatekeeper1).size(), 1);
  EXPECT_TRUE(window->tiCMRefreshContactList->Enabled());
  // Advancing by the contact reconnect wait opens no new contact connection, because that timer
  // finds the connection already up.
  const int contactConnects = Connects(ContactSocket).size();
  clock.Advance(TfrmMessenger::kCMReconnectMs);
  EXPECT_EQ(Connects(ContactSocket).size(), contactConnects) << "its own wait finds it connected";
}

// The chat server sends alice code 0x20 with an empty body, and the window must enter maintenance.
// While tiMaintainence runs, a dropped connection starts no reconnect wait and a manual
// Login(true) is refused with an error. Sign-in succeeds only after kMaintenanceMs has passed.
TEST_F(MessengerTest, MaintenanceHoldsSignInForItsWait) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  ASSERT_TRUE(net->SendTo(TServerRole::Chat, QStringLiteral("alice"), 0x20, {}));
  ASSERT_TRUE(Pump([this] { return window->tiMaintainence->Enabled(); }));
  EXPECT_EQ(window->StatusText(), QStringLiteral("Server Maintenance. Please wait.."));

  StopNet();
  ASSERT_TRUE(Pump([this] { return !window->Client().IsConnected(); }));
  QTest::qWait(20);
  EXPECT_FALSE(window->tiReconnect->Enabled()) << "no reconnect wait during maintenance";
  window->Login(true);
  EXPECT_EQ(errors, QStringList{QStringLiteral(
                        "You cannot reconnect before maintenance is concluded. Please wait.")});
  StartNet();
  clock.Advance(TfrmMessenger::kMaintenanceMs);
  EXPECT_TRUE(Pump([this] { return window->SignedIn(); }));
}

// A second client signing in as alice ends the first session. The window shows "Logged in
// elsewhere." and, unlike an ordinary drop, keeps its reconnect timer off.
TEST_F(MessengerTest, LoggedInElsewhereEndsWithoutReconnecting) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  // The second client runs on the same virtual clock as the window.
  TKivoraClient second(clock);
  second.Login(true, QStringLiteral("alice"), QStringLiteral("alice-pw"), QStringLiteral("127.0.0.1"),
               QString::number(chatPort));
  ASSERT_TRUE(Pump([this] { return window->StatusText() == QStringLiteral("Logged in elsewhere."); }));
  ASSERT_TRUE(Pump([this] { return !window->Client().IsConnected(); }));
  QTest::qWait(20);
  EXPECT_EQ(window->StatusText(), QStringLiteral("Logged in elsewhere."));
  EXPECT_FALSE(window->tiReconnect->Enabled());
  EXPECT_TRUE(DebugLog().contains(QStringLiteral("] AlreadyConnected Event Fired.")));
}

TEST_F(MessengerTest, LocatorChain) {
  TCannedWebServer broken(QByteArray("HTTP/1.0 200 OK\r\n\r\n<b>Error</b>"));
  TCannedWebServer silent({}, true);
  TCannedWebServer named(QByteArray("HTTP/1.0 200 OK\r\n\r\nlocalhost:") +
                         QByteArray::number(chatPort) + "\r\n");
  struct Case {
    const char *name;
    THostPort primary, alternate;
    bool timesOut;
    const char *server; // what the sign-in connects to
  } cases[] = {
      {"primary names a server", named.Address(), broken.Address(), false, "localhost"},
      {"primary broken, alternate names one", broken.Address(), named.Address(), false, "localhost"},
      {"both broken: the built-in server", broken.Address(), ClosedPort(), false, "127.0.0.1"},
      {"primary silent", silent.Address(), named.Address(), true, "localhost"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the recorded sockets makes each case count only its own connections.
    sockets.clear();
    CreateWindow();
    window->Settings().network.locatorPrimary = c.primary;
    window->Settings().network.locatorAlternate = c.alternate;
    SignIn();
    // A second Login call while the lookup is still pending must not open another locator
    // connection, so exactly one is recorded.
    window->Login(true); // a second click while the locator is busy asks nothing more
    EXPECT_EQ(Connects(Locator).size(), 1);
    if (c.timesOut) {
      // The real-time wait lets the request to the silent server go out before the virtual clock
      // passes its timeout.
      QTest::qWait(50);
      clock.Advance(TfrmMessenger::kGetServerMs);
      EXPECT_EQ(window->StatusText(), QStringLiteral("Request Timed Out.."));
    }
    ASSERT_TRUE(Pump([&] { return !Connects(ChatSocket).isEmpty(); }));
    EXPECT_EQ(Connects(ChatSocket).value(0),
              QString::fromLatin1(c.server) + u':' + QString::number(chatPort));
    EXPECT_EQ(window->StatusText(), QStringLiteral("Connecting.."));
    EXPECT_TRUE(DebugLog().contains(QStringLiteral("Server = ") + QString::fromLatin1(c.server)));
    EXPECT_TRUE(Pump([this] { return window->SignedIn(); }));
    // Each case starts from a newly created window.
    window.reset();
  }
}

// Each case replaces some gatekeeper addresses (nullopt leaves the fixture's setting) and checks
// where the contact connection goes. It reaches the contact server's own port when a gatekeeper
// answers, or port 7064 on the chat server's host when both fail or the primary times out.
TEST_F(MessengerTest, GatekeeperChain) {
  const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
  TCannedWebServer broken(head + "Gate keeper error");
  TCannedWebServer silent({}, true);
  struct Case {
    const char *name;
    std::optional<THostPort> primary, backup; // nothing: the local network
    bool timesOut;
    bool viaDefaultPort; // ends at the chat server's host with 7064
    const char *statusOnTheWay;
  } cases[] = {
      {"primary answers", std::nullopt, std::nullopt, false, false, nullptr},
      {"primary broken, backup answers", broken.Address(), std::nullopt, false, false,
       "Gate Keeper error. Trying backup.."},
      {"primary refuses, backup broken", ClosedPort(), broken.Address(), false, true,
       "Gate Keeper error. Trying backup.."},
      {"primary silent", silent.Address(), std::nullopt, true, true,
       "Gate Keeper Timeout. Connecting to default.."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sockets.clear();
    errors.clear();
    CreateWindow();
    TNetworkSettings &n = window->Settings().network;
    if (c.primary)
      n.gatekeeperPrimary = *c.primary;
    if (c.backup)
      n.gatekeeperAlternate = *c.backup;
    SignIn();
    ASSERT_TRUE(Pump([this] { return window->SignedIn(); }));
    // For a silent primary no contact connection opens until kGateKeeperTimeoutMs passes. The
    // window then goes straight to the default port, and the status shows it did not try the
    // backup.
    if (c.timesOut) {
      QTest::qWait(50);
      EXPECT_TRUE(Connects(ContactSocket).isEmpty());
      clock.Advance(TfrmMessenger::kGateKeeperTimeoutMs);
    }
    ASSERT_TRUE(Pump([this] { return !Connects(ContactSocket).isEmpty(); }));
    const QString expected = c.viaDefaultPort ? QStringLiteral("127.0.0.1:7064")
                                              : QStringLiteral("127.0.0.1:") + QString::number(contactPort);
    EXPECT_EQ(Connects(ContactSocket), QStringList{expected});
    if (c.statusOnTheWay)
      EXPECT_EQ(window->CMStatusText(), QString::fromLatin1(c.statusOnTheWay));
    else
      EXPECT_TRUE(BothConnected());
    // Only a gatekeeper's answer is cached, so the default-port route leaves CachedGatekeeper
    // empty.
    EXPECT_EQ(window->CachedGatekeeper().has_value(), !c.viaDefaultPort);
    window.reset();
  }
}

// After StopNet, each failed contact reconnect raises ContactFailures, one per kCMReconnectMs.
// Failures two through five still reuse the cached gatekeeper answer. The attempt after the fifth
// failure drops the cache and sends a second gatekeeper request.
TEST_F(MessengerTest, FiveContactDropsMakeTheNextConnectAskTheGatekeeperAgain) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  ASSERT_EQ(Connects(Gatekeeper1).size(), 1);

  StopNet(); // both connections drop; the contact reconnects now fail
  ASSERT_TRUE(Pump([this] { return window->ContactFailures() == 1; }));
  for (int failures = 2; failures <= 5; ++failures) {
    clock.Advance(TfrmMessenger::kCMReconnectMs);
    ASSERT_TRUE(Pump([&] { return window->ContactFailures() == failures; }));
    EXPECT_EQ(Connects(Gatekeeper1).size(), 1) << "the cached answer is used";
  }
  clock.Advance(TfrmMessenger::kCMReconnectMs);
  EXPECT_EQ(Connects(Gatekeeper1).size(), 2);
  EXPECT_FALSE(window->CachedGatekeeper().has_value());
}

// idleMs sets the idle reading the window sees at each kIdleCheckMs tick. At 479,999 the status
// stays Busy, at 480,000 it turns to Idle and SetStatus Idle goes to the contact server, and a
// later reading of 1,500 restores Busy.
TEST_F(MessengerTest, IdleAfter480SecondsAndBack) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  window->ApplyStatus(QStringLiteral("Busy"));
  ASSERT_TRUE(Pump([this] { return LastContactCommand(CmOpcode::SetStatus) ==
                                    QStringList{QStringLiteral("Busy")}; }));

  idleMs = 479999;
  clock.Advance(TfrmMessenger::kIdleCheckMs);
  EXPECT_EQ(window->cbStatus->currentText(), QStringLiteral("Busy"));
  idleMs = 480000;
  clock.Advance(TfrmMessenger::kIdleCheckMs);
  EXPECT_EQ(window->cbStatus->currentText(), QStringLiteral("Idle"));
  EXPECT_TRUE(Pump([this] { return LastContactCommand(CmOpcode::SetStatus) ==
                                   QStringList{QStringLiteral("Idle")}; }));
  // Staying idle at 600,000 ms keeps the status Idle.
  idleMs = 600000;
  clock.Advance(TfrmMessenger::kIdleCheckMs);
  EXPECT_EQ(window->CurrentStatus(), QStringLiteral("Idle"));

  idleMs = 1500; // input a moment ago
  clock.Advance(TfrmMessenger::kIdleCheckMs);
  EXPECT_EQ(window->cbStatus->currentText(), QStringLiteral("Busy"));
  EXPECT_TRUE(Pump([this] { return LastContactCommand(CmOpcode::SetStatus) ==
                                   QStringList{QStringLiteral("Busy")}; }));
}

// A 300-character status is cut to its first 250 characters and sent to the contact server. The
// status box is then disabled until kStatMs has passed.
TEST_F(MessengerTest, OwnStatusIsCutTo250AndTheBoxRestsBetweenChanges) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  const QString text(300, u'x');
  window->cbStatus->setEditText(text);
  // editingFinished is emitted directly, as if the user had finished typing.
  window->cbStatus->lineEdit()->editingFinished();
  EXPECT_EQ(window->CurrentStatus(), text.left(250));
  EXPECT_FALSE(window->cbStatus->isEnabled());
  EXPECT_TRUE(Pump([&] { return LastContactCommand(CmOpcode::SetStatus) == QStringList{text.left(250)}; }));
  clock.Advance(TfrmMessenger::kStatMs);
  EXPECT_TRUE(window->cbStatus->isEnabled());

  // Game Mode's own text is not something the user can set.
  window->ApplyStatus(TfrmMessenger::kGamingStatus);
  EXPECT_EQ(window->CurrentStatus(), QString());
  EXPECT_EQ(window->cbStatus->currentText(), QStringLiteral("Available"));
}

// lblGameClick turns game mode on, keeping "Reading" and setting kGamingStatus. A second click
// within kGameMs is ignored. After kGameMs another click restores "Reading", and the box is
// enabled again once kStatMs has passed.
TEST_F(MessengerTest, GameModeSetsItsStatusAndPutsTheOldOneBack) {
  CreateWindow();
  window->ApplyStatus(QStringLiteral("Reading"));
  // The first status change's rest ends here, before game mode starts.
  clock.Advance(TfrmMessenger::kStatMs);
  window->lblGameClick();
  EXPECT_TRUE(window->GameMode());
  EXPECT_EQ(window->CurrentStatus(), TfrmMessenger::kGamingStatus);
  EXPECT_FALSE(window->cbStatus->isEnabled());
  window->lblGameClick(); // within 2,000 ms: ignored
  EXPECT_TRUE(window->GameMode());
  clock.Advance(TfrmMessenger::kGameMs);
  window->lblGameClick();
  EXPECT_FALSE(window->GameMode());
  EXPECT_EQ(window->CurrentStatus(), QStringLiteral("Reading"));
  clock.Advance(TfrmMessenger::kStatMs);
  EXPECT_TRUE(window->cbStatus->isEnabled());
}

// The VLC source returns text ending in "<font vlc>", which is removed from the status, and each
// 5,000 ms poll copies the player text into the status. Turning on Winamp unchecks VLC, and a "not
// running" reading makes the status fall back to "Available".
TEST_F(MessengerTest, NowPlayingFollowsThePlayerAndFallsBackToAvailable) {
  CreateWindow();
  QString playing = QStringLiteral("Artist - Song<font vlc>");
  window->SetNowPlayingSource(TfrmMessenger::VLC, [&] { return playing; });
  window->SetNowPlaying(TfrmMessenger::VLC, true);
  clock.Advance(5000);
  EXPECT_EQ(window->CurrentStatus(), QStringLiteral("Artist - Song"));
  window->SetNowPlaying(TfrmMessenger::Winamp, true);
  EXPECT_FALSE(window->nowPlayingButtons[TfrmMessenger::VLC]->isChecked()) << "one at a time";
  window->SetNowPlaying(TfrmMessenger::VLC, true);
  clock.Advance(5000);
  EXPECT_EQ(window->CurrentStatus(), QStringLiteral("Artist - Song"));
  playing = QStringLiteral("VLC is not running<font vlc>");
  clock.Advance(5000);
  EXPECT_EQ(window->CurrentStatus(), QStringLiteral("Available"));

  // Steam asks for the user ID first; cancelling leaves the button off.
  window->SetNowPlaying(TfrmMessenger::Steam, true);
  EXPECT_FALSE(window->nowPlayingButtons[TfrmMessenger::Steam]->isChecked());
}

// Settings.ini is written in the older layout, with an [Auth] account and a [Main] status, and is
// read at start. On exit the account moves to Accounts.ini as the current selection, the [Auth]
// values are emptied, and autoLogin and status are saved.
TEST_F(MessengerTest, ExitSavesSettingsAndAccountsAndMovesTheOlderAccountIn) {
  // The older single account of Settings.ini, in its stored form.
  TAccountCollection stored;
  // TAccountCollection produces the stored password text that the older [Auth] section is expected
  // to hold.
  stored.Add(QStringLiteral("bob"), QStringLiteral("bob-pw"), TAccountCollection::TPasswordForm::Plain);
  QFile old(ProgramFile(QStringLiteral("Settings.ini")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("[Auth]\r\nUsername=bob\r\nPassword=" + stored.Accounts()[0].StoredPassword().toLatin1() +
            "\r\n[Main]\r\nStatus=Out for lunch\r\n");
  old.close();

  CreateWindow();
  EXPECT_EQ(window->cbUsername->currentText(), QStringLiteral("bob"));
  EXPECT_EQ(window->edPassword->text(), QStringLiteral("bob-pw"));
  EXPECT_EQ(window->cbStatus->currentText(), QStringLiteral("Out for lunch"));
  SignIn(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(Pump([this] { return window->SignedIn(); }));
  window->cbAutoLogin->setChecked(true);
  bool finished = false;
  window->OnExitFinished = [&] { finished = true; };

  // By the time miExitClick returns, OnExitFinished has run, the client is logged out and the tray
  // icon is hidden.
  window->miExitClick();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(window->IsExiting());
  EXPECT_TRUE(window->Client().IsLoggedOut());
  EXPECT_FALSE(window->Tray().IsShown());

  TSettings saved;
  ASSERT_TRUE(saved.Load(ProgramFile(QStringLiteral("Settings.ini"))));
  EXPECT_TRUE(saved.autoLogin);
  EXPECT_EQ(saved.status, QStringLiteral("Out for lunch"));
  EXPECT_TRUE(saved.authUsername.isEmpty() && saved.authPassword.isEmpty());
  TAccountCollection accounts;
  accounts.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));
  accounts.Load();
  ASSERT_TRUE(accounts.Find(QStringLiteral("bob")));
  EXPECT_EQ(accounts.Find(QStringLiteral("bob"))->Password(), QStringLiteral("bob-pw"));
  EXPECT_EQ(accounts.CurrentSelection(), QStringLiteral("bob"));
}

// Closing only hides the window and does not start exit, and the "Minimised" balloon appears on
// the first close only.
TEST_F(MessengerTest, TheCloseBoxOnlyHidesTheWindow) {
  CreateWindow();
  QStringList balloons;
  window->Tray().OnBalloon = [&](const QString &title, const QString &) { balloons.append(title); };
  window->show();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->IsExiting());
  window->show();
  window->close();
  EXPECT_EQ(balloons, QStringList{QStringLiteral("Minimised")}) << "told once per run";
}

} // namespace

// With AddContactAs, the demo account "Kivi" accepts alice's request, and the refetched list shows
// it online with its own status and an online label ending in "1/1". Both "kivi" and "Kivi" find
// the row, so lookup ignores case.
TEST_F(MessengerTest, TheContactListShowsTheDemoContactAndFollowsItsPresence) {
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  // The demo account accepts the request; the list is fetched again and shows it online.
  net->AddContactAs(QStringLiteral("alice"), QStringLiteral("Kivi"), QStringLiteral("hello"));
  ASSERT_TRUE(Pump([this] {
    const TBuddyItem *kivi = window->Contacts().Buddies().Find(QStringLiteral("kivi"));
    return kivi && kivi->online;
  }));
  EXPECT_EQ(window->Contacts().Buddies().Find(QStringLiteral("Kivi"))->status,
            QStringLiteral("Here to help"));
  EXPECT_TRUE(window->lblOnline->text().endsWith(QStringLiteral("1/1"))) << window->lblOnline->text().toStdString();

  // Signing in as someone else empties the list before the new one arrives.
  window->Logout();
  ASSERT_TRUE(Pump([this] { return !window->Client().IsConnected(); }));
  clock.Advance(2000); // past the chat connection's connect throttle
  SignIn(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(Pump([this] { return net->IsOnline(QStringLiteral("bob")) && window->SignedIn(); }));
  EXPECT_EQ(window->Contacts().Buddies().Find(QStringLiteral("kivi")), nullptr);
}

// A contact at another client: online, a status, idle, offline; the list shows each step.
TEST_F(MessengerTest, TheListFollowsAContactOnlineBusyIdleAndOffline) {
  // Both sides are stored as confirmed contacts, so bob appears on alice's list, offline, before
  // he signs in.
  net->Store().SetContact(QStringLiteral("alice"), QStringLiteral("bob"), TContactState::Confirmed);
  net->Store().SetContact(QStringLiteral("bob"), QStringLiteral("alice"), TContactState::Confirmed);
  CreateWindow();
  SignIn();
  ASSERT_TRUE(BothConnected());
  auto bobRow = [this]() -> const TBuddyItem * {
    return window->Contacts().Buddies().Find(QStringLiteral("bob"));
  };
  ASSERT_TRUE(Pump([&] { return bobRow() != nullptr; }));
  EXPECT_FALSE(bobRow()->online);

  // bob runs his own chat and contact clients on a separate virtual clock with empty machine
  // facts. He signs in to chat first, then to the contact server.
  TVirtualClock bobClock;
  TKivoraClient bobChat(bobClock);
  TKivoraCMClient bobContacts(bobClock);
  bobChat.SetMachineFactsSource([] { return TMachineFacts{}; });
  bool bobIn = false;
  bobChat.OnLoginAccepted = [&](const QString &, const QString &, const QString &) { bobIn = true; };
  bobContacts.OnCmLoginAccepted = [&] { bobIn = true; };
  bobChat.Login(true, QStringLiteral("bob"), QStringLiteral("bob-pw"), QStringLiteral("127.0.0.1"),
                QString::number(net->ChatPort()));
  ASSERT_TRUE(Pump([&] { return bobIn; }));
  bobIn = false;
  bobContacts.Login(QStringLiteral("bob"), QStringLiteral("bob-pw"), QString::number(net->ContactPort()),
                    QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(Pump([&] { return bobIn; }));
  ASSERT_TRUE(Pump([&] { return bobRow()->online; })) << "online";

  // Each status bob sends is relayed to alice's list. Idle sets idleSince while ShownStatus keeps
  // the earlier Busy.
  bobContacts.SetStatus(QStringLiteral("Busy"), false);
  ASSERT_TRUE(Pump([&] { return bobRow()->ShownStatus() == QStringLiteral("Busy"); }))
      << bobRow()->ShownStatus().toStdString();
  bobContacts.SetStatus(QStringLiteral("Idle"), false);
  ASSERT_TRUE(Pump([&] { return bobRow()->idleSince.isValid(); })) << "idle";
  // Idle keeps the status it interrupted: "Idle - Busy".
  EXPECT_EQ(bobRow()->ShownStatus(), QStringLiteral("Idle - Busy"));

  // Signing bob out of both servers turns his row offline, and the online count falls to 0/1.
  bobContacts.Logout();
  bobChat.Logout();
  ASSERT_TRUE(Pump([&] { return !bobRow()->online; })) << "offline";
  EXPECT_TRUE(window->lblOnline->text().endsWith(QStringLiteral("0/1")))
      << window->lblOnline->text().toStdString();
}
