#pragma once
// A person in a room on kivora-localnet: a session and a room session on the
// shared virtual clock, with the lines and status lines the room showed.

#include "shell/session_fixture.h"

#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"

// A person with a session and a room session on the shared network.
struct TSeat {
  TSeat(TVirtualClock &clock, TLocalNet &net, const QString &name, const QString &password)
      : name(name), password(password) {
    session = LocalNetSession(clock, net);
    session->SetPreferences(&prefs);
    Bind();
  }
  explicit TSeat(TSessionSupervisor &existing, TPreferences &existingPrefs) {
    Bind(&existing, &existingPrefs);
  }
  void Bind(TSessionSupervisor *s = nullptr, TPreferences *p = nullptr) {
    TSessionSupervisor &use = s ? *s : *session;
    use.SetPreferences(p ? p : &prefs);
    room = std::make_unique<TRoomSession>(use);
    room->SetPreferences(p ? p : &prefs);
    QObject::connect(room.get(), &TRoomSession::lineRendered,
                     [this](const QString &html, const QString &) { lines.append(html); });
    QObject::connect(room.get(), &TRoomSession::inputRestored,
                     [this](const QString &text) { restored.append(text); });
  }
  bool SignIn() {
    session->SetSignInDetails(name, password, false);
    session->Login(true);
    return Pump([this] { return session->SignedIn(); });
  }
  bool Saw(const QString &text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const QString &line) { return line.contains(text); });
  }
  QString name, password;
  TPreferences prefs;
  std::unique_ptr<TSessionSupervisor> session;
  std::unique_ptr<TRoomSession> room;
  QStringList lines, restored;
};
