/*
 * Holds what every role shares: the options, clock, store, both frame servers and a timer that
 * batches state writes. SaveState only arms the timer, and WriteState saves the whole store when
 * it fires. The helpers here deliver chat messages, find the mutual contacts who see presence, and
 * end replaced connections.
 */
#include "CLocalNetContext.h"

// The members are built in declaration order, so options is moved in before store, chat and
// contact read it.
TLocalNetContext::TLocalNetContext(TLocalNetOptions given, TClock &timeSource)
    : options(std::move(given)), clock(timeSource), store(options.dataDir),
      chat(TServerRole::Chat, clock, options.limits),
      contact(TServerRole::Contact, clock, options.limits) {
  stateWrite_ = clock.CreateTimer(kStateWriteMs, [this] { WriteState(); });
}

TLocalNetContext::~TLocalNetContext() = default;

void TLocalNetContext::Log(const QString &line) const {
  if (OnLog)
    OnLog(line);
}

// A timer that is already running is left alone, so a burst of changes keeps the first deadline
// rather than pushing the write back.
void TLocalNetContext::SaveState() {
  if (!stateWrite_->Enabled())
    stateWrite_->SetEnabled(true);
}

// The timer is disabled before saving, so a change made during or after the save arms a fresh
// write.
void TLocalNetContext::WriteState() {
  stateWrite_->SetEnabled(false);
  if (!store.Save())
    Log(QStringLiteral("could not write the state file in %1").arg(store.DataDir()));
}

// A wildcard listen address cannot be dialled, so clients are given loopback of the same family.
QString TLocalNetContext::ClientHost() const {
  if (options.address == QHostAddress::Any || options.address == QHostAddress::AnyIPv4)
    return QStringLiteral("127.0.0.1");
  if (options.address == QHostAddress::AnyIPv6)
    return QStringLiteral("::1");
  return options.address.toString();
}

TSideLimits TLocalNetContext::SideLimits() const {
  TSideLimits limits;
  limits.signInLimitMs = options.limits.signInLimitMs;
  limits.idleLimitMs = options.limits.idleLimitMs;
  limits.maxPerAddress = options.maxSideConnectionsPerAddress;
  return limits;
}

void TLocalNetContext::SendChat(const QString &account, std::uint8_t opcode,
                                const QStringList &fields) {
  for (TServerConnection *c : chat.ConnectionsOf(account))
    c->Send(opcode, fields);
}

// Only contacts kept by both sides are included, so a one-sided or pending entry never reveals
// presence.
QStringList TLocalNetContext::Watchers(const QString &account) const {
  QStringList out;
  for (const QString &contact : store.Contacts(account))
    if (store.Mutual(account, contact))
      out.append(contact);
  return out;
}

// The account is cleared before Close, so the Closed handler sees no account and skips the
// sign-off.
void TLocalNetContext::EndOlderConnections(const std::vector<TServerConnection *> &older,
                                           std::uint8_t loggedInElsewhere) {
  for (TServerConnection *o : older) {
    o->Send(loggedInElsewhere, {});
    o->SetSignedIn({}); // it no longer acts for the account
    o->Close();
  }
}

// For example, 1.5 becomes "1.500000".
QString TLocalNetContext::DaysText(double days) {
  return QString::number(days, 'f', 6);
}

// Keeps the first 64 units and turns control characters and DEL into '?', so "a\nb" logs as "a?b".
QString TLocalNetContext::Printable(const QString &text) {
  QString out = text.left(64);
  for (QChar &c : out)
    if (c.unicode() < 32 || c.unicode() == 127)
      c = u'?';
  return out;
}
