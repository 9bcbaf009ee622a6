/*
 * Prints start-up markers and saves window pictures, each driven by a QTimer that polls the
 * session. Every timer is the child of the window it waits on, so it goes when that window does.
 * The pictures are taken only once the session is signed in and connected, and then the program
 * exits.
 */
#include "app/UStartupReports.h"

#include "rooms/ui/FChat.h"
#include "shell/CSessionSupervisor.h"
#include "shell/ui/FMessenger.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Joins the lobby, lets the room fill its display for a few seconds, saves a
// picture of the room window, then goes on.
void SaveRoomPicture(TfrmChat &room, TSessionSupervisor &session, const QString &file,
                     std::function<void()> then) {
  session.Client().JoinRoom(QStringLiteral("Lobby"));
  auto *watch = new QTimer(&room);
  struct TProgress {
    int ticks = 0;
    int visibleAt = -1;
  };
  // The state sits in a shared object because the timer's lambda is not mutable; the lambda's copy
  // and the shared object keep it alive for every tick.
  auto progress = std::make_shared<TProgress>();
  QObject::connect(watch, &QTimer::timeout, &room, [&room, watch, progress, file, then] {
    // Up to 20 s for the join; then 4 s for the welcome and the first lines.
    ++progress->ticks;
    if (room.isVisible() && progress->visibleAt < 0)
      progress->visibleAt = progress->ticks;
    // Ticks come every 500 ms. If the room never shows, the wait ends at tick 40 (20 s). Once it
    // shows, it ends 8 ticks (4 s) later: visible at tick 6, the picture is taken at tick 14.
    if (progress->visibleAt < 0 ? progress->ticks < 40 : progress->ticks - progress->visibleAt < 8)
      return;
    watch->stop();
    watch->deleteLater();
    // A room that never became visible is not grabbed. The failure goes to stderr, and then()
    // still runs.
    const bool saved = room.isVisible() && room.grab().save(file);
    std::fprintf(saved ? stdout : stderr, "%s %s\n",
                 saved ? "kivora: room window saved to" : "kivora: could not write",
                 qPrintable(file));
    std::fflush(stdout);
    then();
  });
  watch->start(500);
}

} // namespace

void ReportFirstPaint(QWidget *window) {
  // The filter removes itself and is deleted on the first paint only. It returns false, so the
  // paint still happens.
  struct TFirstPaint : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Paint) {
        std::puts("shown");
        std::fflush(stdout);
        watched->removeEventFilter(this);
        deleteLater();
      }
      return false;
    }
  };
  window->installEventFilter(new TFirstPaint);
}

void ReportStartup(TfrmMessenger &messenger) {
  TSessionSupervisor &session = messenger.Session();
  // A zero-delay single shot fires only once the event loop is running.
  QTimer::singleShot(0, &messenger, [] {
    std::puts("started");
    std::fflush(stdout);
  });
  auto *ready = new QTimer(&messenger);
  QObject::connect(ready, &QTimer::timeout, &messenger, [&session, ready] {
    if (!session.SignedIn() || !session.CMClient().IsConnected())
      return;
    ready->stop();
    std::puts("ready");
    std::fflush(stdout);
  });
  // The timer polls every 20 ms, prints "ready" once, and then stays stopped; messenger owns it.
  ready->start(20);
}

void SaveScreenshots(TfrmMessenger &messenger, TfrmChat &room, const QString &screenshot,
                     const QString &roomShot) {
  TSessionSupervisor &session = messenger.Session();
  auto *watch = new QTimer(&messenger);
  // Give the contact list a moment to arrive after the contact sign-in.
  QObject::connect(
      watch, &QTimer::timeout, &messenger,
      [&messenger, &room, &session, watch, screenshot, roomShot, settledTicks = 0]() mutable {
        const bool ready = session.SignedIn() && session.CMClient().IsConnected();
        // The count goes back to zero whenever the session stops being ready. The picture needs 4
        // ready ticks in a row, about 2 s at 500 ms.
        settledTicks = ready ? settledTicks + 1 : 0;
        if (settledTicks < 4)
          return;
        watch->stop();
        const bool saved = messenger.grab().save(screenshot);
        std::fprintf(saved ? stdout : stderr, "%s %s\n",
                     saved ? "kivora: main window saved to" : "kivora: could not write",
                     qPrintable(screenshot));
        std::fflush(stdout);
        // With no room picture asked for, the program exits right after the main picture, even
        // when saving it failed.
        if (roomShot.isEmpty())
          messenger.ExitProgram();
        else
          SaveRoomPicture(room, session, roomShot, [&messenger] { messenger.ExitProgram(); });
      });
  watch->start(500);
}
