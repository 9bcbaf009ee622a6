#pragma once
// A connection for the fuzz targets of the clients: a socket that hands the
// program whatever the target gives it, and a clock whose timers never fire (a
// fuzz run is over long before any time-out would be due). Both are kept here,
// small and self-contained, so that the targets depend only on the socket and
// clock interfaces of the program.

#include "platform/CClock.h"
#include "platform/CSocket.h"

#include "fuzz_support.h"

#include <QDateTime>

#include <memory>
#include <utility>

namespace fuzz {

// A connection whose far end is the fuzz target: Connect waits for Accept,
// Deliver makes bytes readable and reports them, PeerClose ends it. What the
// program sends is dropped. As with a real socket, a close the program asks
// for is reported afterwards, never from inside Close or Abort.
class TSocket : public TClientSocket {
public:
  void SetAddress(const QString &) override {}
  void SetPort(const QString &) override {}
  void Connect() override { connecting_ = true; }
  void Send(QByteArrayView) override {}
  QByteArray Read() override { return std::exchange(pending_, QByteArray()); }
  void Close() override {
    closeDue_ = connected_ || connecting_;
    connected_ = connecting_ = false;
  }
  void Abort() override { Close(); }
  bool IsConnected() const override { return connected_; }
  QString PeerAddress() const override { return QStringLiteral("127.0.0.1"); }

  void Accept() {
    if (!connecting_)
      return;
    connecting_ = false;
    connected_ = true;
    if (OnConnected)
      OnConnected(0);
    ReportClose();
  }
  void Deliver(QByteArrayView bytes) {
    if (!connected_)
      return;
    pending_ += bytes;
    if (OnDataAvailable)
      OnDataAvailable();
    ReportClose();
  }
  void PeerClose() {
    Close();
    ReportClose();
  }

private:
  void ReportClose() {
    if (std::exchange(closeDue_, false) && OnClosed)
      OnClosed();
  }

  QByteArray pending_;
  bool connecting_ = false;
  bool connected_ = false;
  bool closeDue_ = false;
};

// Timers that keep their settings and never fire.
class TStillClock : public TClock {
public:
  std::unique_ptr<TTimer> CreateTimer() override { return std::make_unique<TStillTimer>(); }
  using TClock::CreateTimer;
  std::int64_t TickCount() const override { return 0; }
  QDateTime Now() const override { return QDateTime(QDate(2024, 1, 15), QTime(12, 0)); }
  void Wait(int) override {}

private:
  class TStillTimer : public TTimer {
  public:
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }

  private:
    int interval_ = 0;
    bool enabled_ = false;
  };
};

} // namespace fuzz
