/*
 * Keeps one record per call in a hash keyed by the caller's and the callee's NameKey forms, so
 * direction matters but the spellings NameKey folds together do not. Command routes a client's
 * call command. A request records the call and rings the callee, or gets an answer at once from a
 * bot. Answer and decline look only for the call the peer placed to me, while end looks in both
 * directions. Every message leaves through the Send callback, and Command does nothing while Send
 * is unset. Dropped clears each call of an account that left and tells the other end.
 */
#include "CCallBroker.h"

#include "common/UText.h"
#include "protocol/UChatOpcodes.h"

QString TCallBroker::Key(const QString &caller, const QString &callee) {
  // Joined by a newline, so (A, B) and (B, A) are separate entries.
  return NameKey(caller) + u'\n' + NameKey(callee);
}

bool TCallBroker::HasCall(const QString &caller, const QString &callee) const {
  return calls_.contains(Key(caller, callee));
}

void TCallBroker::Command(const QString &me, const QString &peer, std::uint8_t opcode,
                          const QStringList &f, const QString &address) {
  if (NameKey(me) == NameKey(peer) || !Send)
    return;
  switch (opcode) {
  case ChatCmd::RequestCall:
    Request(me, peer, f, address);
    break;
  case ChatCmd::AnswerCall: {
    const auto it = calls_.find(Key(peer, me)); // peer called me
    // A second answer is ignored, so the connect info goes out only once per call.
    if (it == calls_.end() || it->answered)
      return;
    it->answered = true;
    Send(it->caller, ChatMsg::CallAnswered, {it->callee});
    // The callee is the one that connects, so it gets the caller's chat address and the port from
    // the caller's request.
    Send(it->callee, ChatMsg::CallConnectInfo,
         {it->caller, it->address, QString::number(it->port)});
    break;
  }
  case ChatCmd::DeclineCall: {
    const auto it = calls_.find(Key(peer, me));
    if (it == calls_.end())
      return;
    // Copied out before erase, because erasing invalidates the record the iterator points to.
    const QString caller = it->caller;
    calls_.erase(it);
    Send(caller, ChatMsg::CallDeclined, {me});
    break;
  }
  case ChatCmd::EndCall: {
    // Either party may hang up, so my own call is tried first and then the peer's call to me.
    auto it = calls_.find(Key(me, peer));
    if (it == calls_.end())
      it = calls_.find(Key(peer, me));
    if (it == calls_.end())
      return;
    // Copied so the record's names stay usable after erase.
    const TCall call = *it;
    calls_.erase(it);
    const QString other = NameKey(call.caller) == NameKey(me) ? call.callee : call.caller;
    // A bot end gets no message; BotHangUp is called with me instead.
    if (IsBot && IsBot(other)) {
      if (BotHangUp)
        BotHangUp(me);
      return;
    }
    Send(other, ChatMsg::CallEnded, {me});
    break;
  }
  default:
    break;
  }
}

void TCallBroker::Request(const QString &me, const QString &peer, const QStringList &f,
                          const QString &address) {
  bool ok = false;
  // The port is the request's second field. It must parse after trimming and lie in 1 to 65535, so
  // " 8000 " is accepted while "0" and "70000" are dropped without a reply.
  const uint port = f.value(1).trimmed().toUInt(&ok);
  if (!ok || port == 0 || port > 65535 || address.isEmpty())
    return;
  const bool bot = IsBot && IsBot(peer);
  // With no SignedIn callback every non-bot peer counts as absent, and the caller gets CallFailed
  // with reason "1".
  if (!bot && !(SignedIn && SignedIn(peer))) {
    Send(me, ChatMsg::CallFailed, {peer, QStringLiteral("1")});
    return;
  }
  const QString key = Key(me, peer);
  // At kMaxCalls only new pairs are refused, without a reply; a repeat request from the same pair
  // still gets through.
  if (!calls_.contains(key) && calls_.size() >= kMaxCalls)
    return;
  // insert overwrites an earlier request of the same pair, which also resets answered to false.
  calls_.insert(key, {me, peer, address, static_cast<std::uint16_t>(port), bot});
  if (bot) {
    // A bot answers at once: the caller hears CallAnswered, and BotAnswers gets the caller's
    // address and port to connect to.
    Send(me, ChatMsg::CallAnswered, {peer});
    if (BotAnswers)
      BotAnswers(me, address, static_cast<std::uint16_t>(port));
    return;
  }
  Send(peer, ChatMsg::CallRequested, {me});
}

void TCallBroker::Dropped(const QString &account) {
  const QString key = NameKey(account);
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (NameKey(it->caller) != key && NameKey(it->callee) != key) {
      ++it;
      continue;
    }
    // Works out which side left and which stayed, keeping each name as it is stored for the
    // message.
    const QString other = NameKey(it->caller) == key ? it->callee : it->caller;
    const QString gone = NameKey(it->caller) == key ? it->caller : it->callee;
    it = calls_.erase(it);
    // A bot end gets no notice; the BotHangUp call below is made instead.
    if (!(IsBot && IsBot(other)))
      Send(other, ChatMsg::CallFailed, {gone, QStringLiteral("1")});
  }
  // Called for every dropped account, whether or not any call was found.
  if (BotHangUp)
    BotHangUp(account);
}
