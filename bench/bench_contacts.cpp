// Contact lists of 50 and of 5,000 contacts, each built from one list reply,
// then 10,000 presence changes (online, offline, status) applied to each with
// the contact model showing online contacts only, so every change is also a row
// inserted, removed or redrawn. Prints the time per change, the heap the list
// holds and the process's peak memory, and the ratio of the 5,000-contact
// change to the 50-contact one. Target: the ratio stays at or below 2.

#include "support/CVirtualClock.h"
#include "support/CFakeHttpClient.h"
#include "protocol/CKivoraRPC.h"
#include "shell/CContactsController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <map>
#include <malloc.h>
#include <random>
#include <sys/resource.h>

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

void BM_BuildList(benchmark::State &state) {
  const auto reply = ListReply(int(state.range(0)));
  TVirtualClock clock;
  TFakeHttpClient http;
  TContactsController contacts(clock, http);
  for (auto _ : state)
    contacts.HandleBuddyResult(reply);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildList)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PresenceChanges(benchmark::State &state) {
  const int size = int(state.range(0));
  const auto reply = ListReply(size);
  TVirtualClock clock;
  TFakeHttpClient http;
  const size_t heapBefore = mallinfo2().uordblks;
  TContactsController contacts(clock, http);
  contacts.SetShowOffline(false); // online rows come and go with each change
  contacts.HandleBuddyResult(reply);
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
  const double perChange =
      std::chrono::duration<double, std::nano>(spent).count() / double(state.iterations() * kChanges);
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
  if (nsPerChange.count(50) && nsPerChange.count(5000)) {
    const double ratio = nsPerChange[5000] / nsPerChange[50];
    std::printf("presence change: %.0f ns (50 contacts), %.0f ns (5,000 contacts); ratio %.2f "
                "(target <= 2): %s\n",
                nsPerChange[50], nsPerChange[5000], ratio, ratio <= 2.0 ? "met" : "MISSED");
  }
  return 0;
}
