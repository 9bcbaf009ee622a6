#pragma once
// How long the user has not touched keyboard or mouse, for the idle status.
//
// The desktop knows about input to every program: its idle sources are tried
// in order and the first that answers is used. Where none answers (no session
// bus, no X11, the offscreen platform of tests) the time since the last
// keyboard or mouse event that this program itself received is used.

#include "platform/CClock.h"
#include "platform/UDesktopIdle.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class TIdleTime : public QObject {
public:
  // Watches the program's input events from now on; the clock gives the tick
  // count the own-input measure uses. Asks the sources at once.
  TIdleTime(TClock &clock, std::vector<TIdleSource> sources, QObject *parent = nullptr);

  std::int64_t IdleMilliseconds();
  // The source in use, for the debug log.
  QString SourceName() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Moves to the first source from the current one on that answers.
  std::optional<std::int64_t> AskFromCurrent();

  TClock &clock_;
  std::int64_t lastInputTick_;
  std::vector<TIdleSource> sources_;
  std::size_t current_ = 0; // sources_.size(): the program's own input
};
