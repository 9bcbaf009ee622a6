// Contact lists of 1,000 and of 100,000 contacts, each built from one list
// reply while the event loop runs (a long list is read a slice per turn of the
// loop): prints the processor time per contact of a whole build, which replaces
// the list built before, and the longest time the event loop did not turn
// during it. Targets: the cost per contact at 100,000 at most 1.5 times the
// cost at 1,000 (measured in the same run), and no stall over 50 ms.
//
// Then lists of 50 and of 5,000 contacts take 10,000 presence changes (online,
// offline, status) each with the contact model showing online contacts only,
// so every change is also a row inserted, removed or redrawn. Prints the time
// per change, the heap the list holds and the process's peak memory, and the
// ratio of the 5,000-contact change to the 50-contact one. Target: the ratio
// stays at or below 2.

#include "protocol/CKivoraRPC.h"
#include "shell/CContactsController.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <random>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kChanges = 10000;

TKivoraRPCBuddyResult ListReply(int contacts) {
  TKivoraRPCBuddyResult reply;
  reply.Status = TKivoraRPCStatus::Success;
  std::mt19937 random(contacts);
  for (int i = 0; i < contacts; ++i) {
    TKivoraRPCBuddyItem item;
    item.UserName = QStringLiteral("Contact%1_%2").arg(random() % 1000000).arg(i);
    item.Status = i % 3 == 0 ? QStringLiteral("Busy") : QStringLiteral("-");
    item.Online = i % 2 == 0;
    item.LastOnline = QStringLiteral("45306.5");
    reply.Items.push_back(item);
  }
  return reply;
}

struct TPresenceEvent {
  enum { Online, Offline, Status } kind;
  QString name;
  QString status;
};

// A fixed mix of changes over the list's names: each contact alternates between
// coming online and going offline; every fourth change is a status text.
std::vector<TPresenceEvent> Changes(const TKivoraRPCBuddyResult &reply) {
  std::vector<TPresenceEvent> events;
  std::vector<bool> online;
  for (const auto &item : reply.Items)
    online.push_back(item.Online);
  std::mt19937 random(99);
  static const QString statuses[] = {QStringLiteral("Busy"), QStringLiteral("Idle"),
                                     QStringLiteral("Out for lunch"), QStringLiteral("-")};
  for (int i = 0; i < kChanges; ++i) {
    const size_t who = random() % reply.Items.size();
    const QString &name = reply.Items[who].UserName;
    if (i % 4 == 3 && online[who]) {
      events.push_back({TPresenceEvent::Status, name, statuses[random() % 4]});
    } else {
      events.push_back({online[who] ? TPresenceEvent::Offline : TPresenceEvent::Online, name, {}});
      online[who] = !online[who];
    }
  }
  return events;
}

void Apply(TContactsController &contacts, const std::vector<TPresenceEvent> &events) {
  for (const TPresenceEvent &event : events) {
    switch (event.kind) {
    case TPresenceEvent::Online:
      contacts.HandleContactOnlineEx(event.name, {}, {});
      break;
    case TPresenceEvent::Offline:
      contacts.HandleContactOffline(event.name);
      break;
    case TPresenceEvent::Status:
      contacts.HandleContactStatus(event.name, event.status);
      break;
    }
  }
}

std::map<int, double> nsPerChange;

// Processor time of this thread: what the builds cost, without the pauses
// between the slices of a long list.
double ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

struct TBuildFigures {
  double nsPerContact = 0;
  double longestStallMs = 0;   // wall time between two turns of the loop
  double longestTurnCpuMs = 0; // processor time of this thread in one turn
};
std::map<int, TBuildFigures> builds;

// One build on the real clock, inside an event loop, until the replaced
// records are freed too: the reply is handed over from the loop, and a timer
// that fires at every turn of the loop records the longest gap between two
// turns, in wall time (what a user feels, on this shared machine) and in this
// thread's processor time (the work one turn did).
double BuildWhileTheLoopRuns(TContactsController &contacts, const TKivoraRPCBuddyResult &reply,
                             TBuildFigures &figures) {
  using Clock = std::chrono::steady_clock;
  // The web-procedure client hands its reply over whole; the copy it is made
  // from here is no part of the build.
  TKivoraRPCBuddyResult handed = reply;
  QEventLoop loop;
  QTimer heartbeat;
  heartbeat.setInterval(0);
  Clock::time_point last = Clock::now();
  double lastCpu = ThreadCpuNs();
  bool handedOver = false;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    const double nowCpu = ThreadCpuNs();
    figures.longestStallMs = std::max(
        figures.longestStallMs, std::chrono::duration<double, std::milli>(now - last).count());
    figures.longestTurnCpuMs = std::max(figures.longestTurnCpuMs, (nowCpu - lastCpu) / 1e6);
    last = now;
    lastCpu = nowCpu;
    if (handedOver && !contacts.ListWorkPending())
      loop.quit();
  });
  double cpu = 0;
  QTimer::singleShot(0, [&] {
    cpu -= ThreadCpuNs();
    contacts.HandleBuddyResult(std::move(handed));
    handedOver = true;
  });
  heartbeat.start();
  loop.exec();
  cpu += ThreadCpuNs();
  return cpu;
}

// The reply's text as the web server sends it (after the status line and the
// complement of the bytes): one line per contact, fields joined by C0 80.
QByteArray ListReplyBody(const TKivoraRPCBuddyResult &reply) {
  QByteArray body;
  for (const TKivoraRPCBuddyItem &item : reply.Items)
    body += item.UserName.toLatin1() + "\xC0\x80" + item.Status.toLatin1() + "\xC0\x80" +
            (item.Online ? "1" : "0") + "\xC0\x80" + item.LastOnline.toLatin1() + "\r\n";
  return body;
}

// For comparison: cutting such a reply into fields, which the web-procedure
// client does in one go on the user-interface thread before the list reaches
// the contacts.
void BM_CutListReply(benchmark::State &state) {
  const QByteArray body = ListReplyBody(ListReply(int(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(RPCItemLines(body, 4));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CutListReply)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildList(benchmark::State &state) {
  const int size = int(state.range(0));
  const auto reply = ListReply(size);
  TFakeHttpClient http;
  TContactsController contacts(SystemClock(), http);
  TBuildFigures figures;
  BuildWhileTheLoopRuns(contacts, reply, figures); // each build replaces a full list
  figures = {};
  double cpu = 0;
  for (auto _ : state)
    cpu += BuildWhileTheLoopRuns(contacts, reply, figures);
  figures.nsPerContact = cpu / double(state.iterations() * size);
  builds[size] = figures;
  state.counters["cpu_ns_per_contact"] = figures.nsPerContact;
  state.counters["longest_stall_ms"] = figures.longestStallMs;
  state.counters["longest_turn_cpu_ms"] = figures.longestTurnCpuMs;
  state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_BuildList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresenceChanges(benchmark::State &state) {
  const int size = int(state.range(0));
  const auto reply = ListReply(size);
  TVirtualClock clock;
  TFakeHttpClient http;
  const size_t heapBefore = mallinfo2().uordblks;
  TContactsController contacts(clock, http);
  contacts.SetShowOffline(false); // online rows come and go with each change
  contacts.HandleBuddyResult(reply);
  while (contacts.ListWorkPending()) // a long list is read over turns of the clock
    clock.Advance(TContactsController::kLoadStepMs);
  const auto events = Changes(reply);
  // One round brings every contact to the state the events start from.
  Apply(contacts, events);
  Apply(contacts, events);
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  for (auto _ : state) {
    const auto start = Clock::now();
    Apply(contacts, events);
    spent += Clock::now() - start;
  }
  const double perChange = std::chrono::duration<double, std::nano>(spent).count() /
                           double(state.iterations() * kChanges);
  nsPerChange[size] = perChange;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["ns_per_change"] = perChange;
  state.counters["list_heap_kB"] = double(mallinfo2().uordblks - heapBefore) / 1024.0;
  state.counters["peak_rss_kB"] = double(usage.ru_maxrss);
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_PresenceChanges)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (builds.count(1000) && builds.count(100000)) {
    const TBuildFigures &small = builds[1000], &large = builds[100000];
    const double ratio = large.nsPerContact / small.nsPerContact;
    const double stall = std::max(small.longestStallMs, large.longestStallMs);
    std::printf("list build: %.0f ns per contact (1,000 contacts), %.0f ns (100,000 contacts); "
                "ratio %.2f (target <= 1.5): %s\n",
                small.nsPerContact, large.nsPerContact, ratio, ratio <= 1.5 ? "met" : "MISSED");
    std::printf("list build: longest stall of the event loop %.1f ms (1,000), %.1f ms (100,000) "
                "(target <= 50): %s\n",
                small.longestStallMs, large.longestStallMs, stall <= 50.0 ? "met" : "MISSED");
    std::printf("list build: longest turn of the event loop in processor time %.1f ms (1,000), "
                "%.1f ms (100,000)\n",
                small.longestTurnCpuMs, large.longestTurnCpuMs);
  }
  if (nsPerChange.count(50) && nsPerChange.count(5000)) {
    const double ratio = nsPerChange[5000] / nsPerChange[50];
    std::printf("presence change: %.0f ns (50 contacts), %.0f ns (5,000 contacts); ratio %.2f "
                "(target <= 2): %s\n",
                nsPerChange[50], nsPerChange[5000], ratio, ratio <= 2.0 ? "met" : "MISSED");
  }
  return 0;
}
