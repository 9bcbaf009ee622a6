// The session without a window: sign-in, both connections and their
// supervision, own status and idle, saving at exit, routed events. Against
// kivora-localnet in process, on the virtual clock.

#include "session_fixture.h"

#include "common/CIniFile.h"
#include "protocol/CKivoraCMClient.h"
#include "shell/CContactsController.h"

namespace {

// RememberAccount writes Accounts.ini and Settings.ini before CreateSession, so Load finds alice
// selected and autoLogin on. From then on, only clock advances drive the automatic sign-in.
TEST_F(SessionTest, SignsInByItselfWithTheRememberedAccount) {
  RememberAccount(QStringLiteral("alice"), QStringLiteral("alice-pw"), true);
  CreateSession();
  EXPECT_EQ(session->SelectedAccount(), QStringLiteral("alice"));
  EXPECT_EQ(session->SelectAccount(QStringLiteral("alice")), QStringLiteral("alice-pw"));
  EXPECT_TRUE(session->Settings().autoLogin);
  session->SetSignInDetails(QStringLiteral("alice"), QStringLiteral("alice-pw"), false);

  // Advancing 1,999 ms and then 1 more shows the automatic sign-in starts exactly at 2,000 ms.
  // Before that, the locator socket has made no connect.
  clock.Advance(1999);
  EXPECT_TRUE(Connects(Locator).isEmpty()) << "the automatic sign-in waits 2,000 ms";
  clock.Advance(1);
  ASSERT_TRUE(BothConnected());
  EXPECT_EQ(session->StatusText(), QStringLiteral("Logged In!"));
  EXPECT_EQ(session->State(), TSignInState::SignedIn);
  EXPECT_FALSE(session->CMStatusShown());
  EXPECT_TRUE(net->IsOnline(QStringLiteral("alice")));
  // The gatekeeper was asked once, and its answer, the contact server's port, is kept as the
  // cached gatekeeper for later contact connects.
  EXPECT_EQ(Connects(Gatekeeper1).size(), 1);
  EXPECT_EQ(session->CachedGatekeeper()->port, QString::number(contactPort));

  // The debug log names the chat server's address and port in the login line and adds a
  // "Connected" line, but the password text never appears in it.
  const QString log = DebugLog();
  EXPECT_TRUE(log.contains(QStringLiteral("] Login Called: Username = alice Server = 127.0.0.1:") +
                           QString::number(chatPort)))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("] Connected\n")));
  EXPECT_FALSE(log.contains(QStringLiteral("alice-pw")));
}

TEST_F(SessionTest, AWrongPasswordIsReportedAndNotRetried) {
  CreateSession();
  SignIn(QStringLiteral("alice"), QStringLiteral("wrong"));
  ASSERT_TRUE(Pump([this] { return !errors.isEmpty(); }));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Incorrect username and/or password!")});
  ASSERT_TRUE(Pump([this] { return session->StatusText() == QStringLiteral("Disconnected!"); }));
  // After the refusal the session is back to SignedOut with the reconnect timer off, so a wrong
  // password leads to no automatic retry.
  EXPECT_FALSE(session->tiReconnect->Enabled());
  EXPECT_EQ(session->State(), TSignInState::SignedOut);
  // Advancing 10 s and then letting events run for 50 ms gives any reconnect timer its chance to
  // fire. The locator count staying at one shows that none did.
  clock.Advance(10000);
  QTest::qWait(50);
  EXPECT_EQ(Connects(Locator).size(), 1) << "no second attempt";

  // The next sign-in by the user clears the refusal.
  SignIn();
  EXPECT_TRUE(BothConnected());
}

// A room joined in the second after the first sign-in is not joined again by
// the reconnect timer (the room would be entered twice, every line of the
// join shown twice).
TEST_F(SessionTest, ARoomJoinedRightAfterTheFirstSignInIsNotJoinedAgain) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  room.roomName = QStringLiteral("Lobby");
  room.showing = true;
  // The room is made showing only after sign-in. Advancing 1,000 ms gives any pending timer its
  // turn. A join would add the "Logged into" line, so its absence means the room was not entered a
  // second time.
  clock.Advance(1000);
  EXPECT_FALSE(
      room.information.contains(QStringLiteral("Logged into the Kivora Messenger network.")));
}

TEST_F(SessionTest, ReconnectsBothConnectionsAfterTheServerWentAwayAndRejoinsTheRoom) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  room.roomName = QStringLiteral("Lobby");
  room.showing = true;

  // Stopping the net drops both connections. The session must arm tiReconnect, fall back to
  // SignedOut, start tiCMCheck for the contact side and tell the showing room it was disconnected.
  StopNet();
  ASSERT_TRUE(Pump([this] { return session->tiReconnect->Enabled(); }));
  EXPECT_EQ(session->State(), TSignInState::SignedOut);
  EXPECT_TRUE(session->tiCMCheck->Enabled());
  EXPECT_TRUE(room.information.contains(QStringLiteral("You have been disconnected.")));
  EXPECT_TRUE(DebugLog().contains(QStringLiteral("] Reconnect Called - Wait: 3000ms")));
  // StartNet reuses the ports saved by the first start, so the addresses the session was given
  // still point at the restarted servers.
  StartNet();

  // The log announces a 3000 ms wait, but here the locator is asked only at 4,000 ms. Advancing
  // 3,999 leaves the count unchanged, and the next millisecond adds exactly one lookup.
  const int lookups = Connects(Locator).size();
  clock.Advance(3999);
  EXPECT_EQ(Connects(Locator).size(), lookups);
  clock.Advance(1);
  EXPECT_EQ(Connects(Locator).size(), lookups + 1) << "every attempt locates the server afresh";
  // Once signed in again, tiCMCheck is off. The log line shows the reconnect fired while the
  // session was neither active nor already connected.
  ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
  EXPECT_FALSE(session->tiCMCheck->Enabled());
  EXPECT_TRUE(DebugLog().contains(
      QStringLiteral("] Reconnect Fire. Active = False AlreadyConnected = False")));

  // One more second lets the session rejoin the room. The rejoin is seen in two places: the
  // information line with the Information.png icon, and alice in the server's member list for
  // Lobby.
  clock.Advance(1000);
  const qsizetype logged =
      room.information.indexOf(QStringLiteral("Logged into the Kivora Messenger network."));
  ASSERT_GE(logged, 0);
  EXPECT_EQ(room.icons[logged], QStringLiteral("Information.png"));
  EXPECT_TRUE(Pump([this] {
    return net->RoomMembers(QStringLiteral("Lobby")).contains(QStringLiteral("alice"));
  }));

  // The contact side came back with the chat sign-in, on the cached answer,
  // and fetches the list again a little later.
  EXPECT_TRUE(BothConnected());
  // Gatekeeper1 still has a single connect, so the contact side came back on the port cached at
  // the first sign-in, not on a new gatekeeper answer.
  EXPECT_EQ(Connects(Gatekeeper1).size(), 1);
  EXPECT_TRUE(session->tiCMRefreshContactList->Enabled());
  // Contact connects are counted before the wait, so any extra reconnect would show as a
  // difference afterwards.
  const int contactConnects = Connects(ContactSocket).size();
  clock.Advance(TSessionSupervisor::kCMReconnectMs);
  EXPECT_EQ(Connects(ContactSocket).size(), contactConnects) << "its own wait finds it connected";
}

TEST_F(SessionTest, MaintenanceHoldsSignInForItsWait) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  room.showing = true;
  // Command 0x20 pushed from the chat server to alice is what starts tiMaintainence and the
  // maintenance status text in this test.
  ASSERT_TRUE(net->SendTo(TServerRole::Chat, QStringLiteral("alice"), 0x20, {}));
  ASSERT_TRUE(Pump([this] { return session->tiMaintainence->Enabled(); }));
  EXPECT_EQ(session->StatusText(), QStringLiteral("Server Maintenance. Please wait.."));
  const qsizetype line = room.information.indexOf(
      QStringLiteral("This server will go offline shortly for scheduled maintenance. Please wait "
                     "for auto reconnection."));
  ASSERT_GE(line, 0);
  EXPECT_EQ(room.icons[line], QStringLiteral("Information.png"));

  // During maintenance, a dropped connection does not arm the reconnect timer, and a manual Login
  // raises an error instead of connecting.
  StopNet();
  ASSERT_TRUE(Pump([this] { return !session->Client().IsConnected(); }));
  QTest::qWait(20);
  EXPECT_FALSE(session->tiReconnect->Enabled()) << "no reconnect wait during maintenance";
  session->Login(true);
  EXPECT_EQ(errors, QStringList{QStringLiteral(
                        "You cannot reconnect before maintenance is concluded. Please wait.")});
  StartNet();
  // With the net back, advancing kMaintenanceMs lets the session sign itself in again without any
  // call from the test.
  clock.Advance(TSessionSupervisor::kMaintenanceMs);
  EXPECT_TRUE(Pump([this] { return session->SignedIn(); }));
}

// A room notice shows only in a room window that is showing.
TEST_F(SessionTest, RoomNoticesShowOnlyInAShowingRoom) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
  // The 50 ms wait lets the "hidden" notice arrive while the room is not showing. If it were
  // displayed, it would already be in information before "shown" is checked.
  ASSERT_TRUE(net->SendTo(TServerRole::Chat, QStringLiteral("alice"), 0x37, {"hidden"}));
  QTest::qWait(50);
  room.showing = true;
  ASSERT_TRUE(net->SendTo(TServerRole::Chat, QStringLiteral("alice"), 0x37, {"shown"}));
  ASSERT_TRUE(Pump([this] { return room.information.contains(QStringLiteral("shown")); }));
  EXPECT_FALSE(room.information.contains(QStringLiteral("hidden")));
  EXPECT_EQ(room.icons.last(), QStringLiteral("Information.png"));
}

TEST_F(SessionTest, LoggedInElsewhereEndsWithoutReconnecting) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  // A second client signs in as alice on the same chat port, which pushes the session's own
  // connection off.
  TKivoraClient second(clock);
  second.Login(true, QStringLiteral("alice"), QStringLiteral("alice-pw"),
               QStringLiteral("127.0.0.1"), QString::number(chatPort));
  ASSERT_TRUE(
      Pump([this] { return session->StatusText() == QStringLiteral("Logged in elsewhere."); }));
  ASSERT_TRUE(Pump([this] { return !session->Client().IsConnected(); }));
  // The 20 ms wait gives any close handler the chance to overwrite the status text or arm the
  // reconnect timer. Both checks below show that neither happened.
  QTest::qWait(20);
  EXPECT_EQ(session->StatusText(), QStringLiteral("Logged in elsewhere."));
  EXPECT_FALSE(session->tiReconnect->Enabled());
  EXPECT_TRUE(DebugLog().contains(QStringLiteral("] AlreadyConnected Event Fired.")));
}

TEST_F(SessionTest, LocatorChain) {
  // broken answers with a body that names no server, silent reads the request and never replies,
  // and named answers "localhost:" followed by the local chat port.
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
      {"primary broken, alternate names one", broken.Address(), named.Address(), false,
       "localhost"},
      {"both broken: the built-in server", broken.Address(), ClosedPort(), false, "127.0.0.1"},
      {"primary silent", silent.Address(), named.Address(), true, "localhost"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // sockets is cleared for each case so the enum indices, such as Locator and ChatSocket, refer
    // to this session's sockets. The session is reset at the end of the loop.
    sockets.clear();
    CreateSession();
    session->Settings().network.locatorPrimary = c.primary;
    session->Settings().network.locatorAlternate = c.alternate;
    SignIn();
    session->Login(true); // a second click while the locator is busy asks nothing more
    EXPECT_EQ(Connects(Locator).size(), 1);
    // For the silent primary, the 50 ms wait lets the request go out. Advancing kGetServerMs then
    // times it out with "Request Timed Out..", and the alternate's answer is used.
    if (c.timesOut) {
      QTest::qWait(50);
      clock.Advance(TSessionSupervisor::kGetServerMs);
      EXPECT_EQ(session->StatusText(), QStringLiteral("Request Timed Out.."));
    }
    ASSERT_TRUE(Pump([&] { return !Connects(ChatSocket).isEmpty(); }));
    EXPECT_EQ(Connects(ChatSocket).value(0),
              QString::fromLatin1(c.server) + u':' + QString::number(chatPort));
    EXPECT_EQ(session->StatusText(), QStringLiteral("Connecting.."));
    EXPECT_TRUE(DebugLog().contains(QStringLiteral("Server = ") + QString::fromLatin1(c.server)));
    EXPECT_TRUE(Pump([this] { return session->SignedIn(); }));
    session.reset();
  }
}

TEST_F(SessionTest, GatekeeperChain) {
  const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
  // broken answers with an error text and silent never answers. ClosedPort in a case gives a
  // gatekeeper that refuses the connection. Cases that leave a field empty keep the local web
  // server set by CreateSession.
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
    CreateSession();
    TNetworkSettings &n = session->Settings().network;
    if (c.primary)
      n.gatekeeperPrimary = *c.primary;
    if (c.backup)
      n.gatekeeperAlternate = *c.backup;
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
    // With a silent primary, no contact connect is made until kGateKeeperTimeoutMs passes on the
    // clock. After that, the contact side goes straight to the default port on the chat host.
    if (c.timesOut) {
      QTest::qWait(50);
      EXPECT_TRUE(Connects(ContactSocket).isEmpty());
      clock.Advance(TSessionSupervisor::kGateKeeperTimeoutMs);
    }
    ASSERT_TRUE(Pump([this] { return !Connects(ContactSocket).isEmpty(); }));
    const QString expected = c.viaDefaultPort
                                 ? QStringLiteral("127.0.0.1:7064")
                                 : QStringLiteral("127.0.0.1:") + QString::number(contactPort);
    EXPECT_EQ(Connects(ContactSocket), QStringList{expected});
    // Cases that pass through an error or timeout check only the status text shown on the way. The
    // direct case checks instead that both connections are up.
    if (c.statusOnTheWay)
      EXPECT_EQ(session->CMStatusText(), QString::fromLatin1(c.statusOnTheWay));
    else
      EXPECT_TRUE(BothConnected());
    // Only a real gatekeeper answer is cached. Falling back to the default port leaves
    // CachedGatekeeper empty.
    EXPECT_EQ(session->CachedGatekeeper().has_value(), !c.viaDefaultPort);
    session.reset();
  }
}

TEST_F(SessionTest, FiveContactDropsMakeTheNextConnectAskTheGatekeeperAgain) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  ASSERT_EQ(Connects(Gatekeeper1).size(), 1);

  StopNet(); // both connections drop; the contact reconnects now fail
  // The first failure comes from the drop itself, with no clock advance. Each later one needs a
  // kCMReconnectMs step, and failures two to five still reuse the cached port.
  ASSERT_TRUE(Pump([this] { return session->ContactFailures() == 1; }));
  for (int failures = 2; failures <= 5; ++failures) {
    clock.Advance(TSessionSupervisor::kCMReconnectMs);
    ASSERT_TRUE(Pump([&] { return session->ContactFailures() == failures; }));
    EXPECT_EQ(Connects(Gatekeeper1).size(), 1) << "the cached answer is used";
  }
  // The step after the fifth failure clears the cache and asks the gatekeeper again, so
  // Gatekeeper1 reaches two connects and CachedGatekeeper is empty.
  clock.Advance(TSessionSupervisor::kCMReconnectMs);
  EXPECT_EQ(Connects(Gatekeeper1).size(), 2);
  EXPECT_FALSE(session->CachedGatekeeper().has_value());
}

TEST_F(SessionTest, IdleAfter480SecondsAndBack) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  session->OwnStatus().Apply(QStringLiteral("Busy"));
  ASSERT_TRUE(Pump([this] {
    return LastContactCommand(CmOpcode::SetStatus) == QStringList{QStringLiteral("Busy")};
  }));

  // idleMs feeds the IdleMilliseconds hook, and each kIdleCheckMs advance runs one check. 479,999
  // keeps Busy while 480,000 switches to Idle, so the limit is reached at exactly 480 s. The
  // change is sent as a SetStatus command.
  idleMs = 479999;
  clock.Advance(TOwnStatus::kIdleCheckMs);
  EXPECT_EQ(session->OwnStatus().Shown(), QStringLiteral("Busy"));
  idleMs = 480000;
  clock.Advance(TOwnStatus::kIdleCheckMs);
  EXPECT_EQ(session->OwnStatus().Shown(), QStringLiteral("Idle"));
  EXPECT_TRUE(Pump([this] {
    return LastContactCommand(CmOpcode::SetStatus) == QStringList{QStringLiteral("Idle")};
  }));
  // A longer idle time of 600,000 ms changes nothing: Current stays Idle.
  idleMs = 600000;
  clock.Advance(TOwnStatus::kIdleCheckMs);
  EXPECT_EQ(session->OwnStatus().Current(), QStringLiteral("Idle"));

  // Recent input ends Idle, and the interrupted status, Busy, is shown again and sent once more to
  // the contact server.
  idleMs = 1500; // input a moment ago
  clock.Advance(TOwnStatus::kIdleCheckMs);
  EXPECT_EQ(session->OwnStatus().Shown(), QStringLiteral("Busy"));
  EXPECT_TRUE(Pump([this] {
    return LastContactCommand(CmOpcode::SetStatus) == QStringList{QStringLiteral("Busy")};
  }));
}

TEST_F(SessionTest, OwnStatusIsCutTo250AndTheBoxRestsBetweenChanges) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  // A 300-character status keeps its first 250 characters. The status box stays disabled until
  // kStatMs has passed on the clock.
  const QString text(300, u'x');
  session->OwnStatus().Apply(text);
  EXPECT_EQ(session->OwnStatus().Current(), text.left(250));
  EXPECT_FALSE(session->OwnStatus().BoxEnabled());
  EXPECT_TRUE(
      Pump([&] { return LastContactCommand(CmOpcode::SetStatus) == QStringList{text.left(250)}; }));
  clock.Advance(TOwnStatus::kStatMs);
  EXPECT_TRUE(session->OwnStatus().BoxEnabled());

  // Game Mode's own text is not something the user can set.
  session->OwnStatus().Apply(kStatusGaming);
  // Applying the Game Mode text directly leaves Current empty, and Shown falls back to
  // "Available".
  EXPECT_EQ(session->OwnStatus().Current(), QString());
  EXPECT_EQ(session->OwnStatus().Shown(), QStringLiteral("Available"));
}

TEST_F(SessionTest, GameModeSetsItsStatusAndPutsTheOldOneBack) {
  CreateSession();
  // This runs without signing in. Advancing kStatMs after Apply ends the box's rest, so the later
  // BoxEnabled checks reflect only Game Mode's effect.
  session->OwnStatus().Apply(QStringLiteral("Reading"));
  clock.Advance(TOwnStatus::kStatMs);
  session->OwnStatus().ToggleGameMode();
  EXPECT_TRUE(session->OwnStatus().GameMode());
  EXPECT_EQ(session->OwnStatus().Current(), kStatusGaming);
  EXPECT_FALSE(session->OwnStatus().BoxEnabled());
  // Game Mode disables the box, and a second toggle before kGameMs has passed is ignored. Leaving
  // Game Mode later restores "Reading", and the box opens again after another kStatMs.
  session->OwnStatus().ToggleGameMode(); // within 2,000 ms: ignored
  EXPECT_TRUE(session->OwnStatus().GameMode());
  clock.Advance(TOwnStatus::kGameMs);
  session->OwnStatus().ToggleGameMode();
  EXPECT_FALSE(session->OwnStatus().GameMode());
  EXPECT_EQ(session->OwnStatus().Current(), QStringLiteral("Reading"));
  clock.Advance(TOwnStatus::kStatMs);
  EXPECT_TRUE(session->OwnStatus().BoxEnabled());
}

TEST_F(SessionTest, NowPlayingFollowsThePlayerAndFallsBackToAvailable) {
  CreateSession();
  QString playing = QStringLiteral("Artist - Song<font vlc>");
  // The source returns the player's text with a "<font vlc>" tail. After a 5,000 ms advance,
  // Current holds the part before the tail, so "Artist - Song<font vlc>" becomes "Artist - Song".
  session->OwnStatus().SetNowPlayingSource(TOwnStatus::VLC, [&] { return playing; });
  session->OwnStatus().SetNowPlaying(TOwnStatus::VLC, true);
  clock.Advance(5000);
  EXPECT_EQ(session->OwnStatus().Current(), QStringLiteral("Artist - Song"));
  // Turning Winamp on turns VLC off, because only one player source is active at a time.
  session->OwnStatus().SetNowPlaying(TOwnStatus::Winamp, true);
  EXPECT_FALSE(session->OwnStatus().NowPlaying(TOwnStatus::VLC)) << "one at a time";
  session->OwnStatus().SetNowPlaying(TOwnStatus::VLC, true);
  clock.Advance(5000);
  EXPECT_EQ(session->OwnStatus().Current(), QStringLiteral("Artist - Song"));
  // When the source reports "VLC is not running", the next 5,000 ms advance sets Current to
  // "Available" instead of that text.
  playing = QStringLiteral("VLC is not running<font vlc>");
  clock.Advance(5000);
  EXPECT_EQ(session->OwnStatus().Current(), QStringLiteral("Available"));

  // Steam asks for the user ID first; cancelling leaves the button off.
  session->OwnStatus().SetNowPlaying(TOwnStatus::Steam, true);
  // CreateSession's AskSteamUserID hook returns nullopt, which acts here as the user cancelling
  // the question.
  EXPECT_FALSE(session->OwnStatus().NowPlaying(TOwnStatus::Steam));
}

TEST_F(SessionTest, ExitSavesSettingsAndAccountsAndMovesTheOlderAccountIn) {
  // The older single account of Settings.ini, in its stored form.
  TAccountCollection stored;
  // A freshly added account supplies the password's stored form through StoredPassword, so the
  // older Settings.ini is written without the test encoding anything itself.
  stored.Add(QStringLiteral("bob"), QStringLiteral("bob-pw"),
             TAccountCollection::TPasswordForm::Plain);
  QFile old(ProgramFile(QStringLiteral("Settings.ini")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(
      "[Auth]\r\nUsername=bob\r\nPassword=" + stored.Accounts()[0].StoredPassword().toLatin1() +
      "\r\n[Main]\r\nStatus=Out for lunch\r\n");
  old.close();

  CreateSession();
  EXPECT_EQ(session->SelectedAccount(), QStringLiteral("bob"));
  EXPECT_EQ(session->SelectAccount(QStringLiteral("bob")), QStringLiteral("bob-pw"));
  // Load reads the older [Auth] and [Main] sections: bob becomes the selected account with his
  // password, and the saved status is shown.
  EXPECT_EQ(session->OwnStatus().Shown(), QStringLiteral("Out for lunch"));
  SignIn(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
  session->SetAutoLogin(true);

  // Shutdown returns a save result, marks the session as exiting and logs the chat client out.
  const TSaveResult result = session->Shutdown();
  EXPECT_TRUE(result.Ok());
  EXPECT_TRUE(session->IsExiting());
  EXPECT_TRUE(session->Client().IsLoggedOut());

  TSettings saved;
  ASSERT_TRUE(saved.Load(ProgramFile(QStringLiteral("Settings.ini"))));
  EXPECT_TRUE(saved.autoLogin);
  EXPECT_EQ(saved.status, QStringLiteral("Out for lunch"));
  // After saving, the account lives only in Accounts.ini, with its password and selection, while
  // the auth fields of Settings.ini are empty.
  EXPECT_TRUE(saved.authUsername.isEmpty() && saved.authPassword.isEmpty());
  TAccountCollection accounts;
  accounts.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));
  accounts.Load();
  ASSERT_TRUE(accounts.Find(QStringLiteral("bob")));
  EXPECT_EQ(accounts.Find(QStringLiteral("bob"))->Password(), QStringLiteral("bob-pw"));
  EXPECT_EQ(accounts.CurrentSelection(), QStringLiteral("bob"));
}

} // namespace

TEST_F(SessionTest, TheContactListShowsTheDemoContactAndFollowsItsPresence) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  // The demo account accepts the request; the list is fetched again and shows it online.
  net->AddContactAs(QStringLiteral("alice"), QStringLiteral("Kivi"), QStringLiteral("hello"));
  ASSERT_TRUE(Pump([this] {
    const TBuddyItem *kivi = session->Contacts().Buddies().Find(QStringLiteral("kivi"));
    return kivi && kivi->online;
  }));
  EXPECT_EQ(session->Contacts().Buddies().Find(QStringLiteral("Kivi"))->status,
            QStringLiteral("Here to help"));
  EXPECT_TRUE(session->Contacts().CounterText().endsWith(QStringLiteral("1/1")))
      << session->Contacts().CounterText().toStdString();

  // Signing in as someone else empties the list before the new one arrives.
  session->Logout();
  ASSERT_TRUE(Pump([this] { return !session->Client().IsConnected(); }));
  clock.Advance(2000); // past the chat connection's connect throttle
  SignIn(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(Pump([this] { return net->IsOnline(QStringLiteral("bob")) && session->SignedIn(); }));
  // After switching to bob, alice's Kivi row is gone.
  EXPECT_EQ(session->Contacts().Buddies().Find(QStringLiteral("kivi")), nullptr);
}

// A contact at another client: online, a status, idle, offline; the list shows each step.
TEST_F(SessionTest, TheListFollowsAContactOnlineBusyIdleAndOffline) {
  // Both directions are stored as Confirmed before the session starts, so bob is on alice's first
  // list, offline.
  net->Store().SetContact(QStringLiteral("alice"), QStringLiteral("bob"), TContactState::Confirmed);
  net->Store().SetContact(QStringLiteral("bob"), QStringLiteral("alice"), TContactState::Confirmed);
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  auto bobRow = [this]() -> const TBuddyItem * {
    return session->Contacts().Buddies().Find(QStringLiteral("bob"));
  };
  ASSERT_TRUE(Pump([&] { return bobRow() != nullptr; }));
  EXPECT_FALSE(bobRow()->online);

  // bob signs in through separate chat and contact clients on their own clock, so alice's clock is
  // not moved. bobIn is reset between the two logins so each Pump waits for its own acceptance.
  TVirtualClock bobClock;
  TKivoraClient bobChat(bobClock);
  TKivoraCMClient bobContacts(bobClock);
  bobChat.SetMachineFactsSource([] { return TMachineFacts{}; });
  bool bobIn = false;
  bobChat.OnLoginAccepted = [&](const QString &, const QString &, const QString &) {
    bobIn = true;
  };
  bobContacts.OnCmLoginAccepted = [&] { bobIn = true; };
  bobChat.Login(true, QStringLiteral("bob"), QStringLiteral("bob-pw"), QStringLiteral("127.0.0.1"),
                QString::number(net->ChatPort()));
  ASSERT_TRUE(Pump([&] { return bobIn; }));
  bobIn = false;
  bobContacts.Login(QStringLiteral("bob"), QStringLiteral("bob-pw"),
                    QString::number(net->ContactPort()), QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(Pump([&] { return bobIn; }));
  ASSERT_TRUE(Pump([&] { return bobRow()->online; })) << "online";

  // Each status bob sets reaches alice's row through the contact server. Pump waits for
  // ShownStatus to match it.
  bobContacts.SetStatus(QStringLiteral("Busy"), false);
  ASSERT_TRUE(Pump([&] { return bobRow()->ShownStatus() == QStringLiteral("Busy"); }))
      << bobRow()->ShownStatus().toStdString();
  bobContacts.SetStatus(QStringLiteral("Idle"), false);
  ASSERT_TRUE(Pump([&] { return bobRow()->idleSince.isValid(); })) << "idle";
  // Idle keeps the status it interrupted: "Idle - Busy".
  EXPECT_EQ(bobRow()->ShownStatus(), QStringLiteral("Idle - Busy"));

  // Logging out both of bob's connections turns his row offline, and the counter now ends with
  // "0/1".
  bobContacts.Logout();
  bobChat.Logout();
  ASSERT_TRUE(Pump([&] { return !bobRow()->online; })) << "offline";
  EXPECT_TRUE(session->Contacts().CounterText().endsWith(QStringLiteral("0/1")))
      << session->Contacts().CounterText().toStdString();
}

// Events that windows handle are raised as signals that any number of windows
// can hear; an event nobody listens to yet goes to the debug log instead of
// vanishing.
TEST_F(SessionTest, RoutedEventsReachEveryListenerOrTheDebugLog) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  TKivoraClient bob(clock);
  bob.SetMachineFactsSource([] { return TMachineFacts{}; });
  bool bobIn = false;
  bob.OnLoginAccepted = [&](const QString &, const QString &, const QString &) { bobIn = true; };
  bob.Login(true, QStringLiteral("bob"), QStringLiteral("bob-pw"), QStringLiteral("127.0.0.1"),
            QString::number(net->ChatPort()));
  ASSERT_TRUE(Pump([&] { return bobIn; }));

  // No slot is connected yet, so "first" is written to the debug log as an unhandled
  // PrivateMessageReceived event.
  bob.SendPrivateMessage(QStringLiteral("alice"), QStringLiteral("first"));
  ASSERT_TRUE(Pump([this] {
    return DebugLog().contains(QStringLiteral("] Event not handled yet: PrivateMessageReceived\n"));
  }));

  QStringList heardByOne, heardByTwo;
  QObject::connect(
      session.get(), &TSessionSupervisor::privateMessageReceived,
      [&](const QString &from, const QString &text) { heardByOne << from + u':' + text; });
  QObject::connect(
      session.get(), &TSessionSupervisor::privateMessageReceived,
      [&](const QString &from, const QString &text) { heardByTwo << from + u':' + text; });
  bob.SendPrivateMessage(QStringLiteral("alice"), QStringLiteral("second"));
  // Waiting on heardByTwo is enough: both lambdas are direct connections called in the order they
  // were connected, so heardByOne has already received the message. Neither list holds "first",
  // which came before they were connected.
  ASSERT_TRUE(Pump([&] { return !heardByTwo.isEmpty(); }));
  EXPECT_EQ(heardByOne, QStringList{QStringLiteral("bob:second")});
  EXPECT_EQ(heardByTwo, QStringList{QStringLiteral("bob:second")});
}

// The lag test measures the round trip of its own question only.
TEST_F(SessionTest, OnlyARequestedPingReplyMeasuresTheLag) {
  CreateSession();
  SignIn();
  ASSERT_TRUE(BothConnected());
  QList<std::int64_t> measured;
  QObject::connect(session.get(), &TSessionSupervisor::lagMeasured,
                   [&measured](std::int64_t ms) { measured.append(ms); });
  // An unsolicited 0x52 from the server reaches the session, but since no ping was sent, no lag is
  // measured.
  ASSERT_TRUE(net->SendTo(TServerRole::Chat, QStringLiteral("alice"), 0x52, {}));
  QTest::qWait(100);
  EXPECT_TRUE(measured.isEmpty()) << "nobody asked";

  // asked is read before SendPing, and 250 ms pass before the reply can be handled. So the
  // measured lag is at least 250 and at most the total clock time since asking.
  const std::int64_t asked = clock.TickCount();
  session->SendPing();
  clock.Advance(250);
  ASSERT_TRUE(Pump([&measured] { return !measured.isEmpty(); }));
  EXPECT_EQ(measured.size(), 1);
  EXPECT_GE(measured.first(), 250);
  EXPECT_LE(measured.first(), clock.TickCount() - asked);
}
