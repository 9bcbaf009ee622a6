/*
 * Holds one link per answered caller, each made of a client socket and a side-frame buffer, and
 * reacts to frames as they arrive. Audio comes back unchanged, pings get pongs, and the speed-test
 * frames run a timing exchange in both directions. Answer drops any earlier link of the same
 * caller before connecting. A link leaves through Remove, on HangUp or when its socket closes.
 * Remove unhooks and aborts the socket and keeps it in retired_ until a queued call on context_
 * frees it, because it may be the socket whose callback is still running.
 */
#include "CDemoCallEcho.h"

#include "common/UText.h"
#include "conversations/CDirectCall.h"

#include <QObject>

#include <algorithm>

TDemoCallEcho::TLink::TLink(std::uint8_t mask) : buffer(kCallMarker, mask) {}

TDemoCallEcho::TDemoCallEcho(TClock &clock, std::uint8_t mask) : clock_(clock), mask_(mask) {}

TDemoCallEcho::~TDemoCallEcho() {
  // The socket callbacks capture this and the link, so they are cut before the links are
  // destroyed.
  for (auto &link : links_)
    link->socket->Unhook();
}

void TDemoCallEcho::Answer(const QString &caller, const QString &address, std::uint16_t port) {
  HangUp(caller); // a new call from the same caller replaces the old one
  // At kMaxCalls the new call is ignored, and by this point the caller's old link is already gone.
  if (int(links_.size()) >= kMaxCalls)
    return;
  auto link = std::make_unique<TLink>(mask_);
  link->caller = caller;
  link->socket = CreateSocket ? CreateSocket() : CreateTcpSocket();
  // The callbacks capture this pointer, and Remove matches on it rather than on a name, so a
  // closed old socket cannot remove a newer link of the same caller.
  TLink *raw = link.get();
  raw->socket->OnDataAvailable = [this, raw] { Received(*raw); };
  raw->socket->OnClosed = [this, raw] { Remove(raw); };
  raw->socket->SetAddress(address);
  raw->socket->SetPort(QString::number(port));
  // Stored before Connect, so any callback that Connect triggers finds the link in links_.
  links_.push_back(std::move(link));
  raw->socket->Connect();
}

void TDemoCallEcho::HangUp(const QString &caller) {
  // Names are compared with SameName, so a caller spelled differently still matches; Answer keeps
  // at most one link per caller.
  for (auto &link : links_)
    if (SameName(link->caller, caller)) {
      Remove(link.get());
      return;
    }
}

void TDemoCallEcho::Remove(TLink *link) {
  const auto it =
      std::find_if(links_.begin(), links_.end(), [link](const auto &l) { return l.get() == link; });
  if (it == links_.end())
    return;
  // The socket may be the one reporting: it is freed from the event loop.
  std::unique_ptr<TClientSocket> socket = std::move((*it)->socket);
  links_.erase(it);
  socket->Unhook();
  socket->Abort();
  retired_.push_back(std::move(socket));
  // Queued, so the clear runs only after the current callback has returned to the event loop.
  QMetaObject::invokeMethod(
      &context_, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

void TDemoCallEcho::Send(TLink &link, std::uint8_t type, QByteArrayView payload) {
  if (const auto frame = BuildSideFrame(kCallMarker, type, payload, mask_))
    link.socket->Send(*frame);
}

void TDemoCallEcho::Received(TLink &link) {
  link.buffer.AppendReceived(link.socket->Read());
  while (const std::optional<TSideFrame> frame = link.buffer.ExtractFrame()) {
    switch (frame->type) {
    case CallMsg::Audio:
      Send(link, CallMsg::Audio, frame->payload); // the echo
      break;
    case CallMsg::Ping:
      Send(link, CallMsg::Pong);
      break;
    case CallMsg::SpeedTest:
    case CallMsg::SpeedReverse:
      link.timing = true;
      // Both frames start timing the caller's fill; only after a SpeedTest does the echo go on to
      // ask to be timed itself.
      link.reverse = frame->type == CallMsg::SpeedTest;
      link.start = clock_.TickCount();
      Send(link, CallMsg::SpeedGo);
      break;
    case CallMsg::SpeedGo: {
      if (!link.goWanted)
        break; // only the reverse test it asked for is filled
      link.goWanted = false;
      // kSpeedFillFrames frames of kSpeedFillBytes spaces each, the fill sizes TDirectCall
      // declares.
      const QByteArray fill(TDirectCall::kSpeedFillBytes, ' ');
      for (int i = 0; i < TDirectCall::kSpeedFillFrames; ++i)
        Send(link, CallMsg::SpeedFill, fill);
      Send(link, CallMsg::SpeedEnd);
      break;
    }
    case CallMsg::SpeedEnd:
      if (link.timing) {
        link.timing = false;
        // At least 1 ms, so there is never a division by zero: 300 ms gives 150.0 * 1000 / 300 =
        // 500 for SpeedTestCode.
        const std::int64_t ms = std::max<std::int64_t>(1, clock_.TickCount() - link.start);
        if (link.reverse) {
          link.goWanted = true;
          // The reverse request goes out before the rate, and goWanted lets only the SpeedGo that
          // answers it start the fill.
          Send(link, CallMsg::SpeedReverse);
        }
        Send(link, CallMsg::Rate, SpeedTestCode(150.0 * 1000 / double(ms)).toLatin1());
      }
      break;
    default:
      break;
    }
  }
}
