#pragma once
// The demo account: always online, sits in the lobby and posts there now and
// then, accepts every contact request and answers private messages, so that a
// newcomer to the local network sees it alive. A message that asks for a
// "file" is answered with the offer of a small one.

#include "platform/CClock.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class TLocalNet;

class TDemoBot {
public:
  // Posts the next lobby line now (the post timer does this on its own).
  void PostNow();
  static constexpr int kMaxPendingReplies = 50;
  static const QString kDemoFileName;
  static QByteArray DemoFileBytes();
  static bool AsksForAFile(const QString &message);

  TDemoBot(TLocalNet &net, TClock &clock, QString account, int postIntervalMs, int replyDelayMs);
  ~TDemoBot();

  const QString &Account() const { return account_; }
  // Joins the lobby and starts posting.
  void Start();
  void PrivateMessage(const QString &from, const QString &text);
  void ContactRequest(const QString &from);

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

  TLocalNet &net_;
  TClock &clock_;
  QString account_;
  int replyDelayMs_;
  std::deque<TReply> replies_;
  std::unique_ptr<TTimer> post_;
  std::unique_ptr<TTimer> reply_;
  int nextPost_ = 0;
};
