/*
 * Measures how long the user has been away by combining desktop idle sources with a clock tick
 * that is refreshed on each input event the program receives. The constructor installs an
 * application-wide event filter for that tick. IdleMilliseconds then returns the smaller of the
 * desktop's answer and the own-input measure. A cursor over the source list moves past sources
 * that stop answering and never moves back.
 */
#include "shell/CIdleTime.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::TouchBegin:
  case QEvent::TabletPress:
    return true;
  default:
    return false;
  }
}

} // namespace

TIdleTime::TIdleTime(TClock &clock, std::vector<TIdleSource> sources, QObject *parent)
    : QObject(parent), clock_(clock), lastInputTick_(clock.TickCount()),
      sources_(std::move(sources)) {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
  AskFromCurrent();
}

// Returns the first answer from current_ onward. When every source fails, current_ ends equal to
// sources_.size(), so from then on SourceName reports the own-input measure.
std::optional<std::int64_t> TIdleTime::AskFromCurrent() {
  // A source that stops answering is not asked again.
  for (; current_ < sources_.size(); ++current_)
    if (const std::optional<std::int64_t> idle = sources_[current_].idleMilliseconds())
      return idle;
  return std::nullopt;
}

std::int64_t TIdleTime::IdleMilliseconds() {
  const std::int64_t own = clock_.TickCount() - lastInputTick_;
  if (const std::optional<std::int64_t> desktop = AskFromCurrent())
    return std::min(*desktop, own);
  return own;
}

QString TIdleTime::SourceName() const {
  return current_ < sources_.size() ? sources_[current_].name
                                    : QStringLiteral("the program's own input");
}

bool TIdleTime::eventFilter(QObject *watched, QEvent *event) {
  if (IsInputEvent(event->type()))
    lastInputTick_ = clock_.TickCount();
  return QObject::eventFilter(watched, event);
}
