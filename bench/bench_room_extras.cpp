// The room's shown posts with the extras on: every sender's post carries an
// avatar that the room draws before the name, and the posts of 20 of the 200
// members are translated by kivora-localnet's translation page, which answers
// after 300 ms. Measured against the same corpus with both off, in the same
// run: the client's CPU time per post (showing the posts in the room window,
// sending the translations and putting each one in place on the page), the
// longest time the event loop was held, and whether every translation went to
// its own post.
//
// The network runs in a thread of its own so its work is not the client's:
// the client's time is the process's, with its web engine's processes, less
// that thread's, so work the client hands to threads of its own (a general
// HTTP client's) counts as well.
// The event loop's hold is timed around each event it hands out (the
// application's notify), so the measuring adds no timer wake-ups of its own
// to the client's processor time: a run that waits longer for its replies is
// not charged for the waiting.
// The session runs on a virtual clock that steps 600 ms a post, as in the
// room benchmark, so no filter takes a post for a flood: every post is shown.

#include "CLocalNet.h"
#include "bench_windows.h"
#include "compose/CPostTranslations.h"
#include "compose/CTranslator.h"
#include "conversations/UAvatars.h"
#include "markup/display/CChatDisplay.h"
#include "platform/CDirectHttpClient.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomExtras.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CVirtualClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kMembers = 200;
constexpr int kTranslated = 20;
constexpr int kPosts = 1000;
constexpr int kReplyDelayMs = 300;
constexpr int kPostsPerSecond = 25;

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The processor time of this process and its web engine's processes, less
// the network thread's (read on that thread, through an object living there).
double ClientCpuMs(QObject &network) {
  double networkMs = 0;
  QMetaObject::invokeMethod(
      &network, [&networkMs] { networkMs = CpuMs(CLOCK_THREAD_CPUTIME_ID); },
      Qt::BlockingQueuedConnection);
  return bench::TreeCpuSeconds() * 1e3 - networkMs;
}

// Waits until the page has handled everything handed to it so far.
void RoundTrip(THtmlView &view) {
  bool done = false;
  view.RunScript(QStringLiteral("0"), [&done](const QVariant &) { done = true; });
  bench::RunUntil([&done] { return done; }, 60000);
}

QString Member(int i) {
  return QStringLiteral("member%1").arg(i, 3, 10, QLatin1Char('0'));
}

// The application with every event's handling timed on the client thread:
// the longest single hold of the event loop.
class TEventTiming : public QApplication {
public:
  using QApplication::QApplication;
  static inline qint64 longestNs = 0;
  static void Reset() { longestNs = 0; }
  bool notify(QObject *receiver, QEvent *event) override {
    if (QThread::currentThread() != thread() || depth_ > 0)
      return QApplication::notify(receiver, event);
    ++depth_;
    QElapsedTimer held;
    held.start();
    const bool result = QApplication::notify(receiver, event);
    longestNs = std::max(longestNs, held.nsecsElapsed());
    --depth_;
    return result;
  }

private:
  int depth_ = 0;
};

struct TRun {
  double cpuPerPostUs = 0;
  qint64 longestStallMs = 0;
  int shown = 0;
  int replaced = 0;
  int misplaced = 0;
  qint64 waitedMs = 0;
  int pictures = 0;      // avatar pictures on the page
  int picturesShown = 0; // of them, loaded and drawn
};

// Shows the corpus; with extras, avatars and translations are on.
TRun ShowCorpus(TSessionSupervisor &session, TVirtualClock &clock, TPreferences &prefs,
                TTranslator &translator, bool extrasOn, quint16 webPort, QObject &network,
                const QString &folderPath) {
  TRoomSession room(session);
  room.SetPreferences(&prefs);
  room.SetProgramFolder(folderPath);
  // The room window shows the posts, as in the client.
  TfrmChat window(&room, folderPath);
  window.resize(900, 600);
  QStringList members;
  for (int i = 0; i < kMembers; ++i)
    members << Member(i);
  emit session.roomJoined(QStringLiteral("Lobby"), QString(), QString(), members);
  window.show();
  clock.Advance(TRoomSession::kWelcomeDelayMs);
  if (!bench::RunUntil([&window] { return window.wbDisplay->PageCallsUp(); }, 60000))
    std::fprintf(stderr, "the room's page did not come up\n");
  RoundTrip(*window.wbDisplay);

  std::unique_ptr<TRoomExtras> extras;
  QHash<QString, QString> senderOfElement; // "text_N" -> sender
  TRun run;
  if (extrasOn) {
    const QString folder = AvatarFolderAddress(QStringLiteral("http://127.0.0.1:%1").arg(webPort));
    room.AvatarMarkup = [&prefs, folder,
                         markups = std::make_shared<TAvatarMarkups>()](const QString &avatar) {
      return markups->Markup(avatar, folder, prefs.avatarBlockList);
    };
    window.Display().AllowPicturesFrom(folder); // as the room's extras do
    extras = std::make_unique<TRoomExtras>(room, translator, SystemClock());
    // KIVORA_BENCH_AVATARS_ONLY=1 leaves translation off, to see the parts apart.
    const bool translate = !qEnvironmentVariableIsSet("KIVORA_BENCH_AVATARS_ONLY");
    for (int i = 0; translate && i < kTranslated; ++i)
      extras->MemberLanguages().Set(Member(i * (kMembers / kTranslated)),
                                    QStringLiteral("Spanish"));
    // Translations replace their post's text where it is shown.
    QObject::connect(&extras->Posts(), &TPostTranslations::contentModified, &window.Display(),
                     &TChatDisplay::ModifyContent);
    QObject::connect(&extras->Posts(), &TPostTranslations::contentModified,
                     [&](const QString &id, const QString &html) {
                       const QString sender = senderOfElement.value(id);
                       if (!sender.isEmpty() && html.contains(QLatin1String("Auto Translated")) &&
                           html.contains(QLatin1String("hola")))
                         ++run.replaced;
                       else
                         ++run.misplaced;
                     });
  }
  QObject::connect(&room, &TRoomSession::lineRendered,
                   [&](const QString &html, const QString &user) {
                     const qsizetype at = html.indexOf(QLatin1String("id=\"text_"));
                     run.shown += at >= 0 ? 1 : 0;
                     if (at >= 0)
                       senderOfElement.insert(
                           QStringView(html).mid(at + 4).split(u'"').first().toString(), user);
                   });

  TEventTiming::Reset();
  int expected = 0;
  const double start = ClientCpuMs(network);
  int next = 0;
  QEventLoop loop;
  // Posts arrive at the room benchmark's pace, each on its own, as from the
  // network; the page shows each as it comes.
  QTimer feeder;
  feeder.setTimerType(Qt::PreciseTimer);
  feeder.setInterval(1000 / kPostsPerSecond);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    if (next < kPosts) {
      const int m = next % kMembers;
      const QString header =
          QStringLiteral("<font INF ID:KVM VER:132 IDC:$800080$C0C0C0 AV:%1.png>").arg(m % 8 + 1);
      clock.Advance(600);
      QElapsedTimer held;
      held.start();
      room.ShowPost(Member(m),
                    header + QStringLiteral("hello friend, post %1 http://x.example/%1").arg(next),
                    false, false);
      run.longestStallMs = std::max(run.longestStallMs, held.elapsed());
      expected += extrasOn && !qEnvironmentVariableIsSet("KIVORA_BENCH_AVATARS_ONLY") &&
                          m % (kMembers / kTranslated) == 0
                      ? 1
                      : 0;
      ++next;
    }
    if (next >= kPosts) {
      feeder.stop();
      if (run.replaced + run.misplaced >= expected)
        loop.quit();
    }
  });
  if (extras)
    QObject::connect(&extras->Posts(), &TPostTranslations::contentModified, &loop, [&] {
      if (next >= kPosts && run.replaced + run.misplaced >= expected)
        loop.quit();
    });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  feeder.start();
  QElapsedTimer took;
  took.start();
  loop.exec();
  run.longestStallMs = std::max(run.longestStallMs, TEventTiming::longestNs / 1000000);
  run.waitedMs = took.elapsed();
  RoundTrip(*window.wbDisplay); // the page has shown and replaced everything
  run.cpuPerPostUs = (ClientCpuMs(network) - start) * 1000.0 / kPosts;
  if (extrasOn && run.replaced != expected)
    std::fprintf(stderr, "only %d of %d translations arrived\n", run.replaced, expected);
  if (run.shown != kPosts)
    std::fprintf(stderr, "only %d of %d posts were shown\n", run.shown, kPosts);
  if (extrasOn) {
    // Every avatar on the page has come from the web server and is drawn: a
    // picture that fails to load costs the page other work than a shown one.
    bool done = false;
    window.wbDisplay->RunScript(
        QStringLiteral("Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0)"
                       ".length + ' ' + document.images.length"),
        [&run, &done](const QVariant &v) {
          const QStringList counts = v.toString().split(u' ');
          run.picturesShown = counts.value(0).toInt();
          run.pictures = counts.value(1).toInt();
          done = true;
        });
    bench::RunUntil([&done] { return done; }, 60000);
    if (run.picturesShown != run.pictures)
      std::fprintf(stderr, "only %d of %d avatar pictures were drawn\n", run.picturesShown,
                   run.pictures);
  }
  window.SetShuttingDown();
  window.hide();
  return run;
}

} // namespace

int main(int argc, char **argv) {
  bench::PrepareOffscreenWebEngine();
  TEventTiming app(argc, argv);
  QTemporaryDir folder;
  SetProgramFolder(folder.path());
  QFile accounts(folder.filePath(QStringLiteral("accounts.ini")));
  accounts.open(QIODevice::WriteOnly);
  accounts.write("[alice]\nPassword=alice-pw\n");
  accounts.close();

  // The network in its own thread.
  QThread netThread;
  netThread.start();
  std::unique_ptr<TLocalNet> net;
  quint16 webPort = 0;
  QObject anchor;
  anchor.moveToThread(&netThread);
  QMetaObject::invokeMethod(
      &anchor,
      [&] {
        TLocalNetOptions options;
        options.dataDir = folder.path();
        options.webPort = options.chatPort = options.contactPort = 0;
        options.demoPostIntervalMs = 0;
        net = std::make_unique<TLocalNet>(options);
        QString error;
        if (!net->Start(&error))
          std::fprintf(stderr, "kivora-localnet: %s\n", qPrintable(error));
        net->Extras().translateDelayMs = kReplyDelayMs;
        webPort = net->WebPort();
      },
      Qt::BlockingQueuedConnection);

  TVirtualClock clock;
  TSessionSupervisor session(clock);
  TPreferences prefs;
  session.SetPreferences(&prefs);

  // The program's HTTP client lives for the whole run: it is made, and has
  // made its first request, before anything is measured.
  std::unique_ptr<THttpClient> general = CreateHttpClient();
  TDirectHttpClient http(*general); // as the room's extras give the translator
  TTranslator translator(http, SystemClock());
  translator.Configure(TTranslator::TService::Network,
                       QStringLiteral("http://127.0.0.1:%1").arg(webPort), {}, {});
  QObject::connect(&translator, &TTranslator::notice,
                   [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
  {
    QEventLoop warm;
    translator.Translate(QStringLiteral("hello"), {QStringLiteral("auto"), QStringLiteral("es")},
                         &warm, [&warm](const std::optional<QString> &) { warm.quit(); });
    warm.exec();
  }

  // Twice each, alternating, so both see the same machine.
  TRun plain[2], extras[2];
  for (int round = 0; round < 2; ++round) {
    plain[round] =
        ShowCorpus(session, clock, prefs, translator, false, webPort, anchor, folder.path());
    extras[round] =
        ShowCorpus(session, clock, prefs, translator, true, webPort, anchor, folder.path());
  }
  const auto best = [](const TRun runs[2]) {
    return std::min(runs[0].cpuPerPostUs, runs[1].cpuPerPostUs);
  };
  std::printf("posts per run                 %d (%d members, %d translated, replies after %d ms)\n",
              kPosts, kMembers, kTranslated, kReplyDelayMs);
  std::printf("client CPU per post, plain    %.1f us\n", best(plain));
  std::printf("client CPU per post, extras   %.1f us\n", best(extras));
  std::printf("ratio                         %.3f (target at most 1.15)\n",
              best(extras) / best(plain));
  std::printf("longest stall, plain/extras   %lld / %lld ms\n",
              qlonglong(std::max(plain[0].longestStallMs, plain[1].longestStallMs)),
              qlonglong(std::max(extras[0].longestStallMs, extras[1].longestStallMs)));
  std::printf("translations in place         %d, misplaced %d\n",
              extras[0].replaced + extras[1].replaced, extras[0].misplaced + extras[1].misplaced);
  std::printf("avatar pictures drawn         %d of %d\n",
              extras[0].picturesShown + extras[1].picturesShown,
              extras[0].pictures + extras[1].pictures);

  QMetaObject::invokeMethod(
      &anchor, [&] { net.reset(); }, Qt::BlockingQueuedConnection);
  netThread.quit();
  netThread.wait();
  return 0;
}
