#pragma once
// The demo account's side of direct calls: for each call it takes, it
// connects to where the caller listens and sends back what it hears. Audio
// packets return as they came, pings are answered, and the speed test is
// played from both ends (the demo account times the caller and sends its
// rate, then lets the caller time it), so a caller can try every part of a
// call alone.

#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/USideFrame.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDemoCallEcho {
public:
  static constexpr int kMaxCalls = 8;

  explicit TDemoCallEcho(TClock &clock, std::uint8_t mask = kDefaultSideMask);
  ~TDemoCallEcho();

  // Sockets for the links (unset: TCP).
  std::function<std::unique_ptr<TClientSocket>()> CreateSocket;

  void Answer(const QString &caller, const QString &address, std::uint16_t port);
  void HangUp(const QString &caller);
  int Calls() const { return int(links_.size()); }

private:
  struct TLink {
    QString caller;
    std::unique_ptr<TClientSocket> socket;
    TSideFrameBuffer buffer;
    bool timing = false;
    bool reverse = false;
    bool goWanted = false;
    std::int64_t start = 0;
    explicit TLink(std::uint8_t mask);
  };
  void Received(TLink &link);
  void Send(TLink &link, std::uint8_t type, QByteArrayView payload = {});
  void Remove(TLink *link);

  TClock &clock_;
  std::uint8_t mask_;
  std::vector<std::unique_ptr<TLink>> links_;
  std::vector<std::unique_ptr<TClientSocket>> retired_;
  QObject context_; // what is posted for this echo goes with it
};
