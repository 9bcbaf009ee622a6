#pragma once
// How long the user has not touched keyboard or mouse, for the idle status.
//
// The desktop's screen-saver service (org.freedesktop.ScreenSaver on the
// session bus, GetSessionIdleTime) knows about input to every program. Where
// it does not answer (no session bus, a desktop without the service, the
// offscreen platform of tests) the time since the last keyboard or mouse
// event that this program itself received is used.

#include "platform/CClock.h"

#include <QObject>

#include <cstdint>

class TIdleTime : public QObject {
public:
  // Watches the program's input events from now on; the clock gives the tick
  // count the fallback measures with.
  explicit TIdleTime(TClock &clock, bool askDesktop = true, QObject *parent = nullptr);

  std::int64_t IdleMilliseconds();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TClock &clock_;
  std::int64_t lastInputTick_;
  bool askDesktop_;
};
