#pragma once
// The demo account: always online, sits in the lobby and posts there now and
// then, accepts every contact request and answers private messages, so that a
// newcomer to the local network sees it alive. A message that asks for a
// "file" is answered with the offer of a small one.

#include "platform/CClock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

// What the demo account does on the network, acting as its own account
// exactly as a signed-in client would; its owner connects these to the roles.
struct TDemoBotActions {
  std::function<void(const QString &account, const QString &room)> Enter;
  std::function<void(const QString &account, const QString &room, const QString &text, bool action)>
      Say;
  std::function<void(const QString &from, const QString &to)> Befriend;
  std::function<void(const QString &from, const QString &to, const QString &text)> Whisper;
  std::function<void(const QString &from, const QString &to, bool typing)> Typing;
  // Offers a file whose bytes the file server sends; false when it cannot.
  std::function<bool(const QString &from, const QString &to, const QString &name,
                     const QByteArray &bytes)>
      HandFile;
};

class TDemoBot {
public:
  // Posts the next lobby line now (the post timer does this on its own).
  void PostNow();
  static constexpr int kMaxPendingReplies = 50;
  static const QString kDemoFileName;
  static QByteArray DemoFileBytes();
  static bool AsksForAFile(const QString &message);

  TDemoBot(TDemoBotActions actions, TClock &clock, QString account, QString lobby,
           int postIntervalMs, int replyDelayMs);
  ~TDemoBot();

  const QString &Account() const { return account_; }
  // Joins the lobby and starts posting.
  void Start();
  void PrivateMessage(const QString &from, const QString &text);
  void ContactRequest(const QString &from);
  // Invited to a room: visits it for kVisitMs, says hello, then goes back to
  // the lobby.
  void Invited(const QString &inviter, const QString &room);
  static constexpr int kVisitMs = 60000;
  // The avatar the demo account shows before its name.
  static inline const QString kAvatar = QStringLiteral("3.png");

private:
  struct TReply {
    QString to;
    QString text;
    std::int64_t due = 0;
  };
  void ReplyDue();
  // The answer with a style header (a name blend and a text shadow) and
  // formatted markup, as a client sends it.
  static QString StyledReply(const QString &text);

  TDemoBotActions actions_;
  TClock &clock_;
  QString account_;
  QString lobby_;
  int replyDelayMs_;
  std::deque<TReply> replies_;
  std::unique_ptr<TTimer> post_;
  std::unique_ptr<TTimer> reply_;
  std::unique_ptr<TTimer> visit_;
  int nextPost_ = 0;
};
