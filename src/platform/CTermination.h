#pragma once
// SIGTERM and SIGINT as an event of the user-interface thread, so that a
// session that ends or a Ctrl+C runs the program's orderly exit (settings
// saved, temporary files deleted) instead of killing the process where it
// stands. The signal handler only writes one byte to a pipe; the event loop
// reads it and calls OnTerminate.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TTermination : public QObject {
public:
  explicit TTermination(QObject *parent = nullptr);
  ~TTermination() override;

  // Called once per signal, on the thread that runs the event loop.
  std::function<void(int signal)> OnTerminate;

private:
  QSocketNotifier *notifier_ = nullptr;
};
