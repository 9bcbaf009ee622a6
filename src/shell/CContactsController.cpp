/*
 * Keeps the contact records, their indexes, the status history and the item models in step with
 * what the two server connections report. A contact list, either an RPC reply or chat lines, is
 * read into a fresh TListLoad over several timer turns. ReadSlice parses and sorts one run per
 * slice, MergeSome merges the runs, NumberSome writes the positions, and the indexes then adopt
 * the order. FinishLoad swaps the new records in through ReplaceRecords. Presence, status, picture
 * and removal events that arrive meanwhile are queued by DeferWhileLoading and replayed in order
 * after the swap, or at once when AbandonLoad drops the load; the replaced records are freed in
 * slices by the same timer.
 */
#include "shell/CContactsController.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "platform/CClock.h"
#include "platform/CHttpClient.h"
#include "protocol/CKivoraRPC.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace {
// Field separator in chat list lines (name, then status), in picture lines and in history lines
// (name, day count, status).
constexpr QChar kSub(0x1B);

// Times before 2000 are the servers' "never": they read as now.
QDateTime NotBefore2000(const QDateTime &time, const QDateTime &now) {
  // Invalid times take now as well; a time in 1999 gives now, while one on the first day of 2000
  // is kept.
  return time.isValid() && time.date().year() >= 2000 ? time : now;
}

// Calls an optional output only when it is set, so an unset callback is skipped instead of
// throwing std::bad_function_call.
template <typename F, typename... A> void Raise(const F &callback, A &&...args) {
  if (callback)
    callback(std::forward<A>(args)...);
}
} // namespace

// A list being read: the reply, how far it is read, the new records and
// their order, and the events that wait for it.
struct TContactsController::TListLoad {
  // True for chat lines (lines), false for an RPC reply (items); ReadSlice and FinishLoad branch
  // on it.
  bool fromChat = false;
  std::vector<TKivoraRPCBuddyItem> items; // "get_contact_list"
  QStringList lines;                      // or the chat connection's list
  // Index of the next entry ReadSlice reads; the reading phase ends when it reaches total.
  qsizetype next = 0;
  qsizetype total = 0;
  // Set when any entry carried the PNG kind, so FinishLoad starts the picture fetcher only when
  // there is something to fetch.
  bool anyPicture = false;
  // The new records; after FinishLoad swaps them into buddies_, this holds the old ones that are
  // then retired.
  TBuddyItemCollection buddies;
  // The new records in key order, run by run: each slice sorts its own run,
  // then each step merges neighbouring runs until one is left; a last step
  // indexes them.
  std::vector<TBuddyItem *> order;
  std::vector<size_t> runs; // where each run begins in order
  // The merge pass in progress, resumable: it writes into merged, pair by
  // pair of runs from run r on, with a and b the cursors in the current pair.
  std::vector<TBuddyItem *> merged;
  // Start offsets of the runs written into merged this pass; they become runs when the pass ends,
  // e.g. 5 runs become 3.
  std::vector<size_t> mergedRuns;
  size_t r = 0, a = 0, b = 0;
  // Set while a pair is part-merged, so the next MergeSome resumes at a and b instead of starting
  // the pair again.
  bool inPair = false;
  // Then the records are numbered in that order, a slice at a time.
  size_t numbered = 0;
  // One byte per record in key order, 1 when online; moved into the indexes together with order.
  std::vector<std::uint8_t> onlineFlags;
  TBuddyIndexes indexes;
  // Once set, the next LoadStep reports the load finished.
  bool indexed = false;
  // Events that arrived during the load, replayed in arrival order by FinishLoad or AbandonLoad.
  std::vector<std::function<void()>> deferred;
};

// Wires the picture fetcher to the model and the outputs, and creates the three timers.
TContactsController::TContactsController(TClock &clock, THttpClient &http, QObject *parent)
    : QObject(parent), clock_(clock), model_(std::make_unique<TContactModel>(indexes_)),
      historyModel_(std::make_unique<TStatusHistoryModel>(history_, buddies_)),
      pictures_(std::make_unique<TContactPictures>(http, clock, buddies_)) {
  // Pictures count as shown only in the full view with pictures on; SetCompact and
  // SetDisplayPictures start the fetcher when this turns true.
  pictures_->Shown = [this] { return !compact_ && displayPictures_; };
  pictures_->ItemChanged = [this](TBuddyItem *item) { model_->ItemChanged(item); };
  pictures_->Progress = [this](bool busy) { Raise(PictureProgress, busy); };
  pictures_->OwnPictureReady = [this](const QString &file) { emit OwnPictureReady(file); };
  // Last-online chain: tiGetLastOnline fires after kLastOnlineDelayMs and restarts this short
  // pause, which then asks the chat connection; each timer disables itself so it acts once per
  // restart.
  tiLastOnlinePause_ = clock_.CreateTimer(kLastOnlinePauseMs, [this] {
    tiLastOnlinePause_->SetEnabled(false);
    Raise(RequestLastOnline);
  });
  tiGetLastOnline_ = clock_.CreateTimer(kLastOnlineDelayMs, [this] {
    tiGetLastOnline_->SetEnabled(false);
    tiLastOnlinePause_->Restart();
  });
  // One timer drives both reading a list and freeing retired records; a load in progress comes
  // first, and freeing continues after FinishLoad until retired_ is empty.
  tiLoadStep_ = clock_.CreateTimer(kLoadStepMs, [this] {
    if (load_) {
      if (LoadStep())
        FinishLoad();
    } else {
      FreeRetired();
    }
    if (!load_ && retired_.empty())
      tiLoadStep_->SetEnabled(false);
  });
}

TContactsController::~TContactsController() = default;

// Counts come from buddies_, so while a long list is read they still describe the previous list.
QString TContactsController::CounterText() const {
  return BuddyCounterText(buddies_.OnlineCount(), buddies_.Count());
}

void TContactsController::Counter() {
  emit CounterChanged();
}

QString TContactsController::WebUrl(const QString &pathAndQuery) const {
  return QStringLiteral("http://") + webServer_ + pathAndQuery;
}

// ---------------------------------------------------------------- view options

void TContactsController::UpdateSource() {
  using S = TBuddyIndexes::TSource;
  // An active search takes precedence over the offline option; otherwise showOffline_ picks all or
  // only online rows.
  model_->SetSource(indexes_.SearchActive() ? S::Search : showOffline_ ? S::All : S::Online);
}

void TContactsController::SetCompact(bool compact) {
  compact_ = compact;
  model_->SetCompact(compact);
  // Leaving compact view restarts the fetcher, since Shown may have just turned true.
  if (!compact)
    pictures_->Start();
}

void TContactsController::SetShowOffline(bool show) {
  showOffline_ = show;
  UpdateSource();
}

void TContactsController::SetDisplayPictures(bool on) {
  displayPictures_ = on;
  model_->SetDisplayPictures(on);
  if (on)
    pictures_->Start();
}

// ---------------------------------------------------------------- loading the list

bool TContactsController::DeferWhileLoading(std::function<void()> event) {
  // Without a load the caller applies the event at once.
  if (!load_)
    return false;
  load_->deferred.push_back(std::move(event));
  return true;
}

TBuddyItem *TContactsController::LoadOne(TBuddyItemCollection &buddies, const QString &name,
                                         const TParsedStatus &status, bool online,
                                         const QDateTime &now) {
  // The record goes into the given collection, which during a load is the new one, not buddies_.
  TBuddyItem *item = buddies.AddOrGet(name, status.status, online, now);
  // The start of "Idle" comes from the server's day count, or is now; other
  // statuses have none.
  if (status.status == kStatusIdle)
    item->idleSince = status.idleWithTime ? NotBefore2000(status.idleStart, now) : now;
  return item;
}

void TContactsController::HandleBuddyResult(const TKivoraRPCBuddyResult &result) {
  // Copies the reply and forwards to the rvalue overload, which moves the items out.
  HandleBuddyResult(TKivoraRPCBuddyResult(result));
}

void TContactsController::HandleBuddyResult(TKivoraRPCBuddyResult &&result) {
  // Only aborts and transport failures ask for a new fetch; any other status is read as a list,
  // even an empty one.
  if (result.Status == TKivoraRPCStatus::Aborted ||
      result.Status == TKivoraRPCStatus::TransportFailed) {
    Raise(FetchContactListAgain);
    return;
  }
  auto load = std::make_unique<TListLoad>();
  load->items = std::move(result.Items);
  load->total = qsizetype(load->items.size());
  BeginLoad(std::move(load));
}

void TContactsController::HandleContactList(const QStringList &lines) {
  auto load = std::make_unique<TListLoad>();
  load->fromChat = true;
  // The lines are kept whole; ReadSlice parses them slice by slice.
  load->lines = lines;
  load->total = lines.size();
  BeginLoad(std::move(load));
}

void TContactsController::BeginLoad(std::unique_ptr<TListLoad> load) {
  // A newer list replaces one still being read.
  AbandonLoad();
  load_ = std::move(load);
  // Reserves for the full count, including entries that will be skipped as blank.
  load_->buddies.Reserve(int(load_->total));
  // E.g. 500 entries: one ReadSlice, one NumberSome, then indexing, all before returning; an empty
  // list finishes on the first LoadStep. With 501 entries the timer takes over.
  if (load_->total <= kLoadSlice) {
    while (!LoadStep()) {
    }
    FinishLoad();
    return;
  }
  // Longer lists advance one LoadStep per timer turn, and the old records stay shown until
  // FinishLoad.
  tiLoadStep_->SetEnabled(true);
}

void TContactsController::AbandonLoad() {
  if (!load_)
    return;
  // The load is moved out first, so load_ is null while the waiting events run and they apply to
  // the current records instead of queueing again.
  const std::unique_ptr<TListLoad> dropped = std::move(load_);
  for (const auto &event : dropped->deferred)
    event();
}

void TContactsController::ReadSlice(TListLoad &load) {
  // E.g. 1200 entries are read as 0-499, 500-999 and 1000-1199.
  const qsizetype end = std::min(load.total, load.next + kLoadSlice);
  const QDateTime now = clock_.Now();
  // Records at positions from countBefore on are the ones this slice added.
  const int countBefore = load.buddies.Count();
  for (qsizetype i = load.next; i < end; ++i) {
    if (load.fromChat) {
      const QString &line = load.lines[i];
      // A line needs the online flag and at least one more character.
      if (line.size() < 2)
        continue;
      // Only '1' as the first character means online.
      const bool online = line.at(0) == QLatin1Char('1');
      const QString rest = line.mid(1);
      const qsizetype cut = rest.indexOf(kSub);
      // Without a separator the whole rest is the name and the status text is empty.
      const QString name = cut < 0 ? rest : rest.left(cut);
      if (name.trimmed().isEmpty())
        continue;
      LoadOne(load.buddies, name, ParseServerStatus(cut < 0 ? QString() : rest.mid(cut + 1)),
              online, now);
      continue;
    }
    // Taken out of the reply, so that its texts are freed slice by slice too.
    const TKivoraRPCBuddyItem entry = std::exchange(load.items[size_t(i)], {});
    if (entry.UserName.trimmed().isEmpty())
      continue;
    TBuddyItem *item =
        LoadOne(load.buddies, entry.UserName, ParseServerStatus(entry.Status), entry.Online, now);
    // An empty LastOnline sets now and marks the time unknown; a sent day count is converted, then
    // floored by NotBefore2000.
    if (!entry.LastOnline.isEmpty()) {
      item->lastOnline = NotBefore2000(ServerDaysToLocal(QStringView(entry.LastOnline)), now);
      item->lastOnlineKnown = true;
    } else {
      item->lastOnline = now;
      item->lastOnlineKnown = false;
    }
    // Only the PNG kind is recorded; a "-" address is stored as empty.
    if (entry.PictureKind == kPictureKindPng) {
      item->pictureAddress = entry.PictureId == QLatin1String("-") ? QString() : entry.PictureId;
      item->pictureKind = entry.PictureKind;
      load.anyPicture = true;
    }
  }
  load.next = end;
  // The records this slice added form one sorted run.
  const size_t runStart = load.order.size();
  for (int i = countBefore; i < load.buddies.Count(); ++i)
    load.order.push_back(load.buddies.At(i));
  if (load.order.size() > runStart) {
    // Sorting only the new tail keeps each turn's cost to one slice.
    std::sort(load.order.begin() + qsizetype(runStart), load.order.end(), BuddyKeyLess);
    load.runs.push_back(runStart);
  }
}

// One turn of work per call: read a slice, else merge, else number, else hand the order to the
// indexes; true only when the records are ready to swap in.
bool TContactsController::LoadStep() {
  TListLoad &load = *load_;
  if (load.next < load.total) {
    ReadSlice(load);
    return false;
  }
  // Merging starts only after every slice is read, so runs holds all of them.
  if (load.runs.size() > 1) {
    MergeSome(load);
    return false;
  }
  if (load.numbered < load.order.size()) {
    NumberSome(load);
    if (load.numbered < load.order.size())
      return false;
  }
  if (!load.indexed) {
    // order and onlineFlags are moved into the indexes and are empty afterwards.
    load.indexes.AdoptNumbered(std::move(load.order), std::move(load.onlineFlags));
    load.indexed = true;
    // A short list is read, sorted and indexed in one go; a long one shows
    // in the next turn.
    return load.total <= kLoadSlice;
  }
  // For a long list, reached on the turn after indexing.
  return true;
}

void TContactsController::MergeSome(TListLoad &load) {
  // At most kMergeSlice records move per turn; neighbouring runs become one,
  // pass after pass, until one run is left.
  size_t budget = kMergeSlice;
  // E.g. runs at 0, 500 and 1000 with 1200 records: the first pass merges [0,1000) and copies
  // [1000,1200) as a lone run, leaving runs 0 and 1000; the second pass leaves one.
  while (budget > 0 && load.runs.size() > 1) {
    if (load.r >= load.runs.size()) { // the pass is done
      // The finished pass becomes order, and the old order buffer is cleared and reused as the
      // next pass's target.
      load.order.swap(load.merged);
      load.merged.clear();
      load.runs.swap(load.mergedRuns);
      load.mergedRuns.clear();
      load.r = 0;
      continue;
    }
    const size_t count = load.order.size();
    const size_t mid = load.r + 1 < load.runs.size() ? load.runs[load.r + 1] : count;
    const size_t end = load.r + 2 < load.runs.size() ? load.runs[load.r + 2] : count;
    if (!load.inPair) {
      // Reserving at the first pair keeps merged from reallocating during the pass.
      if (load.r == 0)
        load.merged.reserve(count);
      load.mergedRuns.push_back(load.merged.size());
      load.a = load.runs[load.r];
      load.b = mid;
      load.inPair = true;
    }
    // Each record moved costs one unit of budget, so one pair may span several turns.
    for (; budget > 0 && (load.a < mid || load.b < end); --budget) {
      // Ties take the left run first, so the merge is stable.
      const bool left =
          load.b >= end || (load.a < mid && !BuddyKeyLess(load.order[load.b], load.order[load.a]));
      load.merged.push_back(load.order[left ? load.a++ : load.b++]);
    }
    if (load.a >= mid && load.b >= end) {
      load.inPair = false;
      load.r += 2;
    }
  }
}

void TContactsController::NumberSome(TListLoad &load) {
  // At most kMergeSlice records per turn; sortPos becomes the record's position in the final key
  // order.
  const size_t end = std::min(load.order.size(), load.numbered + size_t(kMergeSlice));
  load.onlineFlags.resize(load.order.size());
  for (size_t i = load.numbered; i < end; ++i) {
    load.order[i]->sortPos = int(i);
    load.onlineFlags[i] = load.order[i]->online ? 1 : 0;
  }
  load.numbered = end;
}

void TContactsController::FinishLoad() {
  // load_ is cleared before the swap, so the events replayed below apply directly instead of being
  // deferred again.
  const std::unique_ptr<TListLoad> load = std::move(load_);
  ReplaceRecords([&] {
    // After the swap, load->buddies holds the old records, which are retired next; load and the
    // rest of its contents go at return.
    std::swap(buddies_, load->buddies);
    std::swap(indexes_, load->indexes);
  });
  Retire(load->buddies);
  historyModel_->Repaint();
  Counter();
  // A chat list starts the last-online delay; an RPC list instead repaints the room, starts
  // pictures if any, and requests history and states.
  if (load->fromChat) {
    tiGetLastOnline_->Restart();
  } else {
    emit RepaintRoomUsers();
    if (load->anyPicture)
      pictures_->Start();
    Raise(ContactListLoaded);
    Raise(RequestStatusHistory);
    Raise(RequestContactStates);
  }
  // The events that came while the list was read, in their order.
  for (const auto &event : load->deferred)
    event();
  // Emitted after the waiting events ran, so listeners see the list with them applied.
  emit listLoaded();
}

void TContactsController::Retire(TBuddyItemCollection &old) {
  // Freed a slice at a time, after the new records show.
  if (retired_.empty())
    retired_ = old.TakeAll();
  else
    for (auto &record : old.TakeAll())
      retired_.push_back(std::move(record));
  // Freeing reuses the load-step timer, which stops itself once load_ is null and retired_ is
  // empty.
  if (!retired_.empty())
    tiLoadStep_->SetEnabled(true);
}

void TContactsController::FreeRetired() {
  // Frees up to kRetireSlice records from the back; e.g. 4500 take three turns, leaving 2500, then
  // 500, then 0.
  const size_t keep = retired_.size() - std::min(retired_.size(), size_t(kRetireSlice));
  retired_.resize(keep);
  // Releases the vector's own buffer once it is empty.
  if (retired_.empty())
    retired_.shrink_to_fit();
}

void TContactsController::ReplaceRecords(const std::function<void()> &change) {
  // Everything the old records had goes with them: downloads, the search.
  pictures_->Cancel();
  Raise(PictureProgress, false);
  // Read before the reset, because the reset clears the indexes and with them the search.
  const bool wasSearching = indexes_.SearchActive();
  // The indexes are cleared inside the model reset, before the change swaps or retires the records
  // behind the rows.
  model_->Reset([&] {
    indexes_.Clear();
    change();
  });
  UpdateSource();
  if (wasSearching)
    Raise(SearchChanged, false);
}

// ---------------------------------------------------------------- presence

void TContactsController::HandleContactOnline(const QString &name, const QString &pictureAddress,
                                              const QString &pictureKind) {
  ContactCameOnline(name, pictureAddress, pictureKind);
}

void TContactsController::HandleContactOnlineEx(const QString &name, const QString &pictureAddress,
                                                const QString &pictureKind) {
  ContactCameOnline(name, pictureAddress, pictureKind);
}

void TContactsController::ContactCameOnline(const QString &name, const QString &pictureAddress,
                                            const QString &pictureKind) {
  // The arguments are captured by value and replayed through this same function, which then runs
  // against the new records.
  if (DeferWhileLoading([=, this] { ContactCameOnline(name, pictureAddress, pictureKind); }))
    return;
  TBuddyItem *item = buddies_.Find(name);
  // Both connections announce the same contact: only the first one acts.
  if (item && item->online && indexes_.InOnline(item))
    return;
  // A name that is not a contact changes no record and no row; the windows
  // that show that person still learn of it.
  if (item) {
    buddies_.SetOnline(name, true, clock_.Now());
    model_->SetOnline(item, true);
    // Another kind leaves the stored picture alone; a changed PNG address or kind clears
    // pictureFetched so the fetcher downloads it again.
    if (pictureKind == kPictureKindPng) {
      const QString address = pictureAddress == QLatin1String("-") ? QString() : pictureAddress;
      if (address != item->pictureAddress || pictureKind != item->pictureKind) {
        item->pictureAddress = address;
        item->pictureKind = pictureKind;
        item->pictureFetched = false;
        pictures_->Start();
      }
    }
    model_->ItemChanged(item);
  }
  // Conversation windows hear of every name, contact or not.
  emit ConversationPresence(name, true, QString(), true);
  if (item)
    emit ConversationPicture(name, item->pictureAddress, item->pictureKind);
  Counter();
  historyModel_->Repaint();
  // The alert fires unless the same name was the last one announced online; it also fires while no
  // name was announced yet.
  if (!SameName(name, lastOnlineName_) || lastOnlineName_.isEmpty()) {
    lastOnlineName_ = name;
    emit ContactOnlineAlert(name);
    emit RoomContactOnline(name);
  }
}

void TContactsController::HandleContactOffline(const QString &name) {
  if (DeferWhileLoading([=, this] { HandleContactOffline(name); }))
    return;
  TBuddyItem *item = buddies_.Find(name);
  // The row leaves the online set before the offline presence is announced and the record is
  // updated.
  if (item)
    model_->SetOnline(item, false);
  emit ConversationPresence(name, false, QString(), true);
  if (item) {
    buddies_.SetOnline(name, false, clock_.Now());
    // Offline clears the status and the idle start, and records now as a known last-online time.
    item->ApplyStatus(QString());
    item->idleSince = QDateTime();
    item->lastOnline = clock_.Now();
    item->lastOnlineKnown = true;
    model_->ItemChanged(item);
  }
  Counter();
  historyModel_->Repaint();
  // Tracked apart from the online name: A offline, then A online, then A offline again alerts
  // offline only the first time.
  if (!SameName(name, lastOfflineName_) || lastOfflineName_.isEmpty()) {
    lastOfflineName_ = name;
    emit ContactOfflineAlert(name);
    emit RoomContactOffline(name);
  }
}

void TContactsController::HandleContactStatus(const QString &name, const QString &status) {
  if (DeferWhileLoading([=, this] { HandleContactStatus(name, status); }))
    return;
  const TParsedStatus parsed = ParseServerStatus(status);
  const QDateTime now = clock_.Now();
  const bool idle = parsed.status == kStatusIdle;
  // A status without a time starts idle now; a sent time is taken as is, without the 2000 floor
  // used while loading.
  const QDateTime idleStart = parsed.idleWithTime ? parsed.idleStart : now;
  emit ConversationPresence(name, true, parsed.status, false);
  if (TBuddyItem *item = buddies_.Find(name)) {
    const bool wasIdle = item->ShownIdle();
    // Leaving idle clears idleSince; every idle status sets it to idleStart again.
    if (wasIdle && !idle)
      item->idleSince = QDateTime();
    if (idle)
      item->idleSince = idleStart;
    // A status only comes from a contact that is signed in: one that was
    // shown offline enters the online rows too, so the counter and the tree agree.
    if (!item->online)
      buddies_.SetOnline(name, true, now);
    model_->SetOnline(item, true);
    buddies_.SetStatus(name, parsed.status);
    model_->ItemChanged(item);
    Counter();
    // Each idle status emits RoomContactIdle; RoomContactBack only when the record was shown idle
    // before.
    if (idle)
      emit RoomContactIdle(name);
    else if (wasIdle)
      emit RoomContactBack(name);
  }
  // History takes any name, contact or not, whenever IsHistoryStatus accepts the status.
  if (IsHistoryStatus(parsed.status))
    AddHistory(name, parsed.status);
  historyModel_->Repaint();
}

void TContactsController::AddHistory(const QString &name, const QString &status) {
  // The model is rebuilt only when AddFront reports a change.
  if (history_.AddFront({name, status, clock_.Now()}))
    historyModel_->Rebuild();
}

void TContactsController::HandleContactRemoved(const QString &name) {
  DropRecord(name);
}

void TContactsController::DropRecord(const QString &name) {
  if (DeferWhileLoading([=, this] { DropRecord(name); }))
    return;
  // The search is cancelled first, so no search row keeps pointing at the record freed below.
  if (indexes_.SearchActive())
    CancelSearch();
  if (TBuddyItem *item = buddies_.Find(name)) {
    // The row goes before the record is freed.
    model_->RemoveItem(item);
    buddies_.Remove(name); // frees the record
  }
  // The name's history entries go too.
  history_.RemoveName(name);
  historyModel_->Rebuild();
  Counter();
}

void TContactsController::HandleStatusHistory(const QStringList &lines) {
  if (DeferWhileLoading([=, this] { HandleStatusHistory(lines); }))
    return;
  history_.Clear();
  // The walk runs from the last line back to the first, appending in that order.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString &line = lines[i];
    const qsizetype first = line.indexOf(kSub);
    // Each line is name, separator, day count, separator, status; a line with fewer than two
    // separators is skipped.
    const qsizetype second = first < 0 ? -1 : line.indexOf(kSub, first + 1);
    if (second < 0)
      continue; // malformed: skipped
    const QString status = line.mid(second + 1);
    if (status.isEmpty())
      continue;
    bool ok = false;
    // The day count is the text between the separators, spaces trimmed.
    const double days =
        QStringView(line).mid(first + 1, second - first - 1).trimmed().toDouble(&ok);
    if (!ok)
      break; // a parse error ends the walk; what was read stays
    history_.Append({line.left(first), status, ServerDaysToLocal(days)});
  }
  historyModel_->Rebuild();
}

void TContactsController::HandleLastOnlineTimes(const QString &name, const QDateTime &time) {
  if (DeferWhileLoading([=, this] { HandleLastOnlineTimes(name, time); }))
    return;
  // The time is stored as given, without the NotBefore2000 floor.
  buddies_.SetLastOnline(name, time);
}

void TContactsController::HandleProfileInfo(int profileNumber) {
  // Otherwise the number goes into the query, e.g. 42 gives "/index.php?action=profile;u=42".
  if (profileNumber == -1) {
    Raise(ShowError, QStringLiteral("That user has no profile."));
    return;
  }
  Raise(OpenBrowser, QUrl(WebUrl(QStringLiteral("/index.php?action=profile;u=") +
                                 QString::number(profileNumber))));
}

void TContactsController::HandleConnected() {
  // Deferred like the other events, so it runs in arrival order relative to them.
  if (DeferWhileLoading([this] { HandleConnected(); }))
    return;
  history_.Clear();
  historyModel_->Rebuild();
}

void TContactsController::Clear() {
  // Its waiting events run against the old records before those are retired below.
  AbandonLoad();
  // The records are retired inside the reset, leaving buddies_ empty; the load-step timer frees
  // them in slices.
  ReplaceRecords([this] { Retire(buddies_); });
  history_.Clear();
  historyModel_->Rebuild();
  // Stops the last-online chain, so no request follows for the previous user.
  tiGetLastOnline_->SetEnabled(false);
  tiLastOnlinePause_->SetEnabled(false);
  Counter();
}

// ---------------------------------------------------------------- search and actions

void TContactsController::Search(const QString &text) {
  // The placeholder text counts as empty.
  if (text.isEmpty() || text == QLatin1String("Search..")) {
    CancelSearch();
    return;
  }
  // A new search replaces the previous one inside a reset; SearchChanged(true) follows even when a
  // search was already active.
  model_->Reset([&] { indexes_.SetSearch(text); });
  UpdateSource();
  Raise(SearchChanged, true);
}

void TContactsController::CancelSearch() {
  if (!indexes_.SearchActive())
    return;
  model_->Reset([this] { indexes_.ClearSearch(); });
  UpdateSource();
  Raise(SearchChanged, false);
}

bool TContactsController::SearchActive() const {
  return indexes_.SearchActive();
}

void TContactsController::RemoveContactByUser(const QString &name) {
  // Nothing is sent or removed while ContactConnectionUp is unset or reports the connection down.
  if (!ContactConnectionUp || !ContactConnectionUp()) {
    Raise(ShowMessage, QStringLiteral("Please wait while Kivora Messenger connects to the contact "
                                      "management server to perform this action."));
    return;
  }
  // With no AskYesNo set, the removal goes ahead without asking.
  if (AskYesNo && !AskYesNo(QStringLiteral("Are you sure you want to remove contact ") + name +
                            QLatin1Char('?')))
    return;
  Raise(RemoveContact, name);
  // The server is asked first, and the local record goes without waiting for a reply.
  DropRecord(name);
}

QUrl TContactsController::ProfilePageUrl(const QString &name) const {
  // The profile page uses UrlEncode, while DisplayPictureUrl uses FormEncode.
  return QUrl(WebUrl(QStringLiteral("/r-view_profile.php?u=") + UrlEncode(name)));
}

void TContactsController::ViewProfilePage(const QString &name) {
  Raise(OpenBrowser, ProfilePageUrl(name));
}

void TContactsController::ViewDisplayPicture(const QString &name) {
  Raise(ShowDisplayPicture, name);
}

QString TContactsController::DisplayPictureUrl(const QString &name) const {
  return WebUrl(QStringLiteral("/view-pic?username=") + FormEncode(name));
}

void TContactsController::RequestProfileInfo(const QString &name) {
  Raise(RequestProfile, name);
}

void TContactsController::OpenConversationWith(const QString &name) {
  Raise(OpenConversation, name);
}

void TContactsController::AddLocalContact(const QString &name) {
  // A list being read replaces the records: the person joins after it.
  if (DeferWhileLoading([=, this] { AddLocalContact(name); }))
    return;
  // Checked after deferral, so blank and already listed names are judged against the records in
  // place then.
  if (name.trimmed().isEmpty() || buddies_.Contains(name))
    return;
  // A new record starts offline, with no status and now as its time.
  TBuddyItem *item = buddies_.AddOrGet(name, QString(), false, clock_.Now());
  model_->InsertItem(item);
  Counter();
}

// ---------------------------------------------------------------- pictures

void TContactsController::HandleContactPicture(const QString &name, const QString &pictureAddress,
                                               const QString &pictureKind) {
  // Other kinds return before deferral, so they are never queued.
  if (pictureKind != kPictureKindPng)
    return;
  if (DeferWhileLoading([=, this] { HandleContactPicture(name, pictureAddress, pictureKind); }))
    return;
  const QString address = pictureAddress == QLatin1String("-") ? QString() : pictureAddress;
  if (TBuddyItem *item = buddies_.Find(name)) {
    // The announcement names the new picture: fetch that one, not the old.
    item->pictureAddress = address;
    item->pictureKind = pictureKind;
    item->pictureFetched = false;
    pictures_->Start();
  }
  // Conversation windows get the address even for a name that is not a contact.
  emit ConversationPicture(name, address, pictureKind);
}

void TContactsController::HandleContactPictures(const QStringList &lines) {
  if (DeferWhileLoading([=, this] { HandleContactPictures(lines); }))
    return;
  bool anyPng = false;
  for (const QString &line : lines) {
    // Each line is name, address and kind; lines with fewer fields or another kind are skipped.
    const QStringList fields = line.split(kSub);
    if (fields.size() < 3 || fields[2] != kPictureKindPng)
      continue;
    anyPng = true;
    buddies_.SetPicture(fields[0], fields[1] == QLatin1String("-") ? QString() : fields[1],
                        fields[2]);
  }
  // The fetcher starts once for the whole batch.
  if (anyPng)
    pictures_->Start();
}

void TContactsController::HandleOwnPictureChanged(const QString &pictureAddress,
                                                  const QString &pictureKind) {
  // The fetcher reports the result back through OwnPictureReady, wired in the constructor.
  pictures_->OwnPictureChanged(pictureAddress, pictureKind);
}
