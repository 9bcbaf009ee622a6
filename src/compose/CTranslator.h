#pragma once
// TTranslator: translations for rooms and conversations, over HTTP and never
// waiting. A request goes to the configured service: the network's own
// ("network": a GET on its web server) or a self-hosted translation server
// ("libretranslate": a POST of JSON to its "/translate"), or nowhere
// ("none"). Each request ends exactly once, with the translation or with
// nothing; a time-out and a cap on the reply's size bound it. A failure is
// reported as a notice (server and reason) at most once a minute; with no
// service set up, every request fails at once and says so, also at most once
// a minute. What the caller shows for a failure is the text as it was.
//
// TTranslationQueue puts results back into the order their texts were given,
// for what the user sends: a later text never overtakes an earlier one that
// is still being translated.

#include "compose/UTranslate.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TClock;
class THttpClient;
class THttpRequest;
class TTimer;

class TTranslator : public QObject {
  Q_OBJECT
public:
  static constexpr int kTimeoutMs = 10000;
  static constexpr int kReplyLimitBytes = 64 * 1024;
  static constexpr int kTextLimit = 4000; // characters sent at most
  static constexpr int kNoticeIntervalMs = 60000;

  enum class TService { Network, LibreTranslate, None };
  // "network", "libretranslate" or "none" (letter case ignored); anything
  // else is the network's own service.
  static TService ServiceOfName(const QString &name);

  TTranslator(THttpClient &http, TClock &clock, QObject *parent = nullptr);
  ~TTranslator() override;

  // The service and where it is: the network's web server as
  // "http://host:port", the translation server as an http(s) address (a bare
  // host[:port] is taken as http), its key (sent, never shown).
  void Configure(TService service, const QString &webServer, const QString &translateServer,
                 const QString &apiKey);
  TService Service() const { return service_; }
  bool SetUp() const;
  // The system line for a translation asked for while none is set up.
  static QString NotSetUpText();

  using TDone = std::function<void(const std::optional<QString> &translation)>;
  // Translates text from one code into another ("auto" finds the source).
  // done runs once, later, unless receiver is gone by then; with no service
  // set up it runs before this returns.
  void Translate(const QString &text, const TTranslationCodes &codes, QObject *receiver,
                 TDone done);
  int Pending() const { return int(pending_.size()); }
  // Smiley codes joined back when a service spreads them out.
  QStringList smileyCodes;

signals:
  // A line for the user: translation failed, or is not set up.
  void notice(const QString &text);

private:
  struct TPending;
  void Finish(TPending *pending, bool success);
  void Fail(const QString &reason);
  QString ServerText() const;

  THttpClient &http_;
  TClock &clock_;
  TService service_ = TService::Network;
  QString webServer_;
  QString translateServer_;
  QString apiKey_;
  std::vector<std::unique_ptr<TPending>> pending_;
  std::int64_t lastNotice_ = 0;
  bool noticed_ = false;
};

class TTranslationQueue : public QObject {
  Q_OBJECT
public:
  explicit TTranslationQueue(TTranslator &translator, QObject *parent = nullptr);
  // Hands text (translated when codes are given and the translation works,
  // else as it is) to send, after everything submitted before it.
  void Submit(const QString &text, const std::optional<TTranslationCodes> &codes,
              std::function<void(const QString &text)> send);
  int Waiting() const { return int(items_.size()); }
  // Forgets what is waiting (the window closes, the room changes).
  void Clear() { items_.clear(); }

private:
  struct TItem {
    quint64 id;
    QString text;
    bool ready;
    std::function<void(const QString &)> send;
  };
  void Drain();
  TTranslator &translator_;
  QList<TItem> items_;
  quint64 nextId_ = 1;
  bool draining_ = false;
};
