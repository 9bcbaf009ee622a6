#pragma once
// The call port mapped on the home router, so that a partner outside the
// local network can connect to a call this side places. Only with the "UPnP"
// setting on and a chat server that is not on this machine: a network on
// loopback needs no router. Renewed every hour while the program runs and
// removed at exit.

#include "platform/CClock.h"
#include "platform/CPortMapping.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Whether the host is this machine ("localhost", 127.0.0.0/8, ::1).
bool IsLoopbackHost(const QString &host);

class TCallPortMapping {
public:
  static constexpr int kRenewMs = 3600000;

  TCallPortMapping(TClock &clock, TPortMapper &mapper);
  ~TCallPortMapping();

  // Whether a mapping is wanted now (the setting and the chat server).
  std::function<bool()> Wanted;
  // Maps the port now when wanted, and again every hour.
  void Start(std::uint16_t port);
  // Removes the mapping (exit).
  void Stop();
  bool Mapped() const { return mapped_; }

private:
  void MapNow();

  TPortMapper &mapper_;
  std::unique_ptr<TTimer> renew_;
  std::uint16_t port_ = 0;
  bool mapped_ = false;
};
