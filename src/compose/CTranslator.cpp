/*
 * Each request becomes a TPending record, owned by pending_, that holds an HTTP request and a
 * timer. When the request ends, or the timer aborts it, OnFinished calls Finish. Finish removes
 * the record, works out the translation or a reason, reports a failure through the rate-limited
 * Fail, and runs the caller's done unless its receiver has gone. TTranslationQueue sits on top: it
 * hands each text to its send only once that text and every earlier one are ready.
 */
#include "compose/CTranslator.h"

#include "platform/CClock.h"
#include "platform/CHttpClient.h"

struct TTranslator::TPending {
  std::unique_ptr<THttpRequest> request;
  std::unique_ptr<TTimer> timeout;
  QPointer<QObject> receiver;
  // A QPointer reads null both when no receiver was given and when the receiver was deleted; this
  // flag tells the two cases apart.
  bool hasReceiver = false;
  TDone done;
  QString original;
  // Set by the timer, because its abort also ends as an ordinary failure in Finish.
  bool timedOut = false;
};

TTranslator::TService TTranslator::ServiceOfName(const QString &name) {
  // For example, " LibreTranslate " gives LibreTranslate, and an empty name gives Network.
  const QString lower = name.trimmed().toLower();
  if (lower == u"libretranslate")
    return TService::LibreTranslate;
  if (lower == u"none")
    return TService::None;
  return TService::Network;
}

TTranslator::TTranslator(THttpClient &http, TClock &clock, QObject *parent)
    : QObject(parent), http_(http), clock_(clock) {}

TTranslator::~TTranslator() = default;

void TTranslator::Configure(TService service, const QString &webServer,
                            const QString &translateServer, const QString &apiKey) {
  service_ = service;
  webServer_ = webServer;
  QString server = translateServer.trimmed();
  if (!server.isEmpty() && !server.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
      !server.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    server = QStringLiteral("http://") + server;
  while (server.endsWith(u'/'))
    server.chop(1);
  translateServer_ = server;
  apiKey_ = apiKey;
}

bool TTranslator::SetUp() const {
  switch (service_) {
  case TService::Network:
    return !webServer_.isEmpty();
  case TService::LibreTranslate:
    return !translateServer_.isEmpty();
  case TService::None:
    break;
  }
  return false;
}

QString TTranslator::NotSetUpText() {
  return QStringLiteral(
      "Translation is not set up: set Translator to \"network\" or \"libretranslate\" (with "
      "TranslateServer) in the [Network] section of Settings.ini.");
}

QString TTranslator::ServerText() const {
  return service_ == TService::LibreTranslate ? translateServer_ : webServer_;
}

void TTranslator::Fail(const QString &reason) {
  const std::int64_t now = clock_.TickCount();
  // noticed_ lets the first failure always be reported, whatever the tick count. A failure 10
  // seconds after a notice is silent; one 60 seconds after it is reported.
  if (noticed_ && now - lastNotice_ < kNoticeIntervalMs)
    return;
  noticed_ = true;
  lastNotice_ = now;
  if (!SetUp())
    emit notice(NotSetUpText());
  else
    emit notice(QStringLiteral("Translation failed (") + ServerText() + QStringLiteral(": ") +
                reason + QStringLiteral("); the text is shown untranslated."));
}

void TTranslator::Translate(const QString &text, const TTranslationCodes &codes, QObject *receiver,
                            TDone done) {
  if (!SetUp()) {
    // With no service, done runs before Translate returns, so a caller's callback must cope with
    // running during the call.
    Fail({});
    if (done)
      done(std::nullopt);
    return;
  }
  auto pending = std::make_unique<TPending>();
  pending->receiver = receiver;
  pending->hasReceiver = receiver != nullptr;
  pending->done = std::move(done);
  pending->original = text;
  // Only the first kTextLimit characters are sent; the rest of a longer text is not translated.
  const QString sent = text.left(kTextLimit);
  if (service_ == TService::LibreTranslate)
    pending->request =
        http_.Post(translateServer_ + QStringLiteral("/translate"), "application/json",
                   LibreTranslateBody(sent, codes.from, codes.to, apiKey_));
  else
    pending->request = http_.Get(
        webServer_ + QString::fromLatin1(NetworkTranslateTarget(sent, codes.from, codes.to)));
  pending->request->SetSizeLimit(kReplyLimitBytes);
  // The callbacks capture the raw pointer. The record stays alive in pending_ until Finish removes
  // it, and Finish looks the pointer up first, so a call for a record that is gone does nothing.
  TPending *raw = pending.get();
  pending->request->OnFinished = [this, raw](bool success) { Finish(raw, success); };
  pending->timeout = clock_.CreateTimer(kTimeoutMs, [raw] {
    // The timer is disabled in its own callback so it fires only once.
    raw->timeout->SetEnabled(false);
    raw->timedOut = true;
    raw->request->Abort(); // OnFinished follows with failure
  });
  pending->timeout->SetEnabled(true);
  pending_.push_back(std::move(pending));
}

void TTranslator::Finish(TPending *raw, bool success) {
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [raw](const auto &pending) { return pending.get() == raw; });
  if (it == pending_.end())
    return;
  // The record is taken out of pending_ before done runs, so a done that starts another
  // translation finds the list consistent. The record is destroyed when Finish returns.
  std::unique_ptr<TPending> pending = std::move(*it);
  pending_.erase(it);
  // Stopping the timer keeps it from aborting a request that has already ended.
  pending->timeout->SetEnabled(false);
  std::optional<QString> translation;
  QString reason;
  if (pending->timedOut) {
    reason = QStringLiteral("no answer within %1 seconds").arg(kTimeoutMs / 1000);
  } else if (!success) {
    const int status = pending->request->StatusCode();
    reason = status > 0 ? QStringLiteral("HTTP status %1").arg(status)
                        : QStringLiteral("no connection or the reply was too large");
    if (service_ == TService::LibreTranslate && status > 0) {
      QString detail;
      // On an error status, the reply body may carry an error text, which is added to the reason.
      if (!ParseLibreTranslateReply(pending->request->Body(), &detail) && !detail.isEmpty())
        reason += QStringLiteral(", ") + detail;
    }
  } else if (service_ == TService::LibreTranslate) {
    translation = ParseLibreTranslateReply(pending->request->Body(), &reason);
  } else {
    translation = ParseNetworkTranslateReply(pending->request->Body(), &reason);
  }
  if (translation)
    translation = JoinSpreadSmileys(*translation, smileyCodes);
  else
    Fail(reason);
  // Both clients allow a request to be deleted from its own notification.
  if (pending->hasReceiver && !pending->receiver)
    return;
  if (pending->done)
    pending->done(translation);
}

TTranslationQueue::TTranslationQueue(TTranslator &translator, QObject *parent)
    : QObject(parent), translator_(translator) {}

void TTranslationQueue::Submit(const QString &text, const std::optional<TTranslationCodes> &codes,
                               std::function<void(const QString &)> send) {
  // Ids start at 1 and rise, so a callback finds its own item even after earlier items have left
  // the list.
  const quint64 id = nextId_++;
  // An item without codes is ready at once.
  items_.append({id, text, !codes.has_value(), std::move(send)});
  if (codes) {
    translator_.Translate(text, *codes, this,
                          [this, id](const std::optional<QString> &translation) {
                            // If Clear removed the item, the loop finds nothing and Drain sends
                            // only what is ready.
                            for (TItem &item : items_)
                              if (item.id == id) {
                                // A failed translation keeps the original text and still marks the
                                // item ready, so later items are not held up.
                                if (translation)
                                  item.text = *translation;
                                item.ready = true;
                              }
                            Drain();
                          });
  }
  // For example, text A is being translated and text B has no codes: B waits here until A's
  // answer, and then A and B are sent in that order.
  Drain();
}

void TTranslationQueue::Drain() {
  if (draining_)
    return; // a send that submits again is drained by the outer loop
  draining_ = true;
  // Stops at the first item that is not ready, which keeps the order in which texts were
  // submitted.
  while (!items_.isEmpty() && items_.first().ready) {
    // The item is copied out of the list before send runs, so a send that calls Clear or Submit
    // cannot touch an element that was removed.
    const TItem item = items_.takeFirst();
    if (item.send)
      item.send(item.text);
  }
  draining_ = false;
}
