#include "shell/CContactsController.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "platform/CClock.h"
#include "platform/CHttpClient.h"
#include "protocol/CKivoraRPC.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {
constexpr QChar kSub(0x1B);

// Times before 2000 are the servers' "never": they read as now.
QDateTime NotBefore2000(const QDateTime &time, const QDateTime &now) {
  return time.isValid() && time.date().year() >= 2000 ? time : now;
}

template <typename F, typename... A> void Raise(const F &callback, A &&...args) {
  if (callback)
    callback(std::forward<A>(args)...);
}
} // namespace

TContactsController::TContactsController(TClock &clock, THttpClient &http)
    : clock_(clock), model_(std::make_unique<TContactModel>(indexes_)),
      historyModel_(std::make_unique<TStatusHistoryModel>(history_, buddies_)),
      pictures_(http, clock), ownPicture_(http, clock) {
  tiLastOnlinePause_ = clock_.CreateTimer(kLastOnlinePauseMs, [this] {
    tiLastOnlinePause_->SetEnabled(false);
    Raise(RequestLastOnline);
  });
  tiGetLastOnline_ = clock_.CreateTimer(kLastOnlineDelayMs, [this] {
    tiGetLastOnline_->SetEnabled(false);
    tiLastOnlinePause_->Restart();
  });
}

TContactsController::~TContactsController() {
  pictures_.Cancel();
  ownPicture_.Cancel();
}

QString TContactsController::CounterText() const {
  return BuddyCounterText(buddies_.OnlineCount(), buddies_.Count());
}

void TContactsController::Counter() {
  Raise(CounterChanged);
}

QString TContactsController::WebUrl(const QString &pathAndQuery) const {
  return QStringLiteral("http://") + webServer_ + pathAndQuery;
}

// ---------------------------------------------------------------- view options

void TContactsController::UpdateSource() {
  using S = TBuddyIndexes::TSource;
  model_->SetSource(indexes_.SearchActive() ? S::Search : showOffline_ ? S::All : S::Online);
}

void TContactsController::SetCompact(bool compact) {
  compact_ = compact;
  model_->SetCompact(compact);
  if (!compact)
    StartPictureFetching();
}

void TContactsController::SetShowOffline(bool show) {
  showOffline_ = show;
  UpdateSource();
}

void TContactsController::SetDisplayPictures(bool on) {
  displayPictures_ = on;
  model_->SetDisplayPictures(on);
  if (on)
    StartPictureFetching();
}

// ---------------------------------------------------------------- loading the list

void TContactsController::LoadBegin() {
  pictures_.Cancel();
  Raise(PictureProgress, false);
  const bool wasSearching = indexes_.SearchActive();
  model_->Reset([this] {
    indexes_.Clear();
    buddies_.Clear();
  });
  UpdateSource();
  if (wasSearching)
    Raise(SearchChanged, false);
}

TBuddyItem *TContactsController::LoadOne(const QString &name, const TParsedStatus &status,
                                         bool online) {
  const QDateTime now = clock_.Now();
  TBuddyItem *item = buddies_.AddOrGet(name, status.status, online, now);
  // The start of "Idle" comes from the server's day count, or is now; other
  // statuses have none.
  if (status.status == kStatusIdle)
    item->idleSince = status.idleWithTime ? NotBefore2000(status.idleStart, now) : now;
  return item;
}

void TContactsController::LoadEnd() {
  model_->Reset([this] { indexes_.Rebuild(buddies_); });
  historyModel_->Repaint();
  Counter();
}

void TContactsController::HandleBuddyResult(const TKivoraRPCBuddyResult &result) {
  if (result.Status == TKivoraRPCStatus::Aborted ||
      result.Status == TKivoraRPCStatus::TransportFailed) {
    Raise(FetchContactListAgain);
    return;
  }
  LoadBegin();
  const QDateTime now = clock_.Now();
  bool anyPicture = false;
  for (const TKivoraRPCBuddyItem &entry : result.Items) {
    if (entry.UserName.trimmed().isEmpty())
      continue;
    TBuddyItem *item = LoadOne(entry.UserName, ParseServerStatus(entry.Status), entry.Online);
    if (!entry.LastOnline.isEmpty()) {
      item->lastOnline = NotBefore2000(ServerDaysToLocal(QStringView(entry.LastOnline)), now);
      item->lastOnlineKnown = true;
    } else {
      item->lastOnline = now;
      item->lastOnlineKnown = false;
    }
    if (entry.PictureKind == kPictureKindPng) {
      item->pictureAddress = entry.PictureId == QLatin1String("-") ? QString() : entry.PictureId;
      item->pictureKind = entry.PictureKind;
      anyPicture = true;
    }
  }
  LoadEnd();
  Raise(RepaintRoomUsers);
  if (anyPicture)
    StartPictureFetching();
  Raise(ContactListLoaded);
  Raise(RequestStatusHistory);
  Raise(RequestContactStates);
}

void TContactsController::HandleContactList(const QStringList &lines) {
  LoadBegin();
  for (const QString &line : lines) {
    if (line.size() < 2)
      continue;
    const bool online = line.at(0) == QLatin1Char('1');
    const QString rest = line.mid(1);
    const qsizetype cut = rest.indexOf(kSub);
    const QString name = cut < 0 ? rest : rest.left(cut);
    if (name.trimmed().isEmpty())
      continue;
    LoadOne(name, ParseServerStatus(cut < 0 ? QString() : rest.mid(cut + 1)), online);
  }
  LoadEnd();
  tiGetLastOnline_->Restart();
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
  TBuddyItem *item = buddies_.Find(name);
  // Both connections announce the same contact: only the first one acts.
  if (item && item->online && indexes_.InOnline(item))
    return;
  // A name that is not a contact changes no record and no row; the windows
  // that show that person still learn of it.
  if (item) {
    buddies_.SetOnline(name, true, clock_.Now());
    model_->SetOnline(item, true);
    if (pictureKind == kPictureKindPng) {
      const QString address = pictureAddress == QLatin1String("-") ? QString() : pictureAddress;
      if (address != item->pictureAddress || pictureKind != item->pictureKind) {
        item->pictureAddress = address;
        item->pictureKind = pictureKind;
        item->pictureFetched = false;
        StartPictureFetching();
      }
    }
    model_->ItemChanged(item);
  }
  Raise(ConversationPresence, name, true, QString(), true);
  if (item)
    Raise(ConversationPicture, name, item->pictureAddress, item->pictureKind);
  Counter();
  historyModel_->Repaint();
  if (!SameName(name, lastOnlineName_) || lastOnlineName_.isEmpty()) {
    lastOnlineName_ = name;
    Raise(ContactOnlineAlert, name);
    Raise(RoomContactOnline, name);
  }
}

void TContactsController::HandleContactOffline(const QString &name) {
  TBuddyItem *item = buddies_.Find(name);
  if (item)
    model_->SetOnline(item, false);
  Raise(ConversationPresence, name, false, QString(), true);
  if (item) {
    buddies_.SetOnline(name, false, clock_.Now());
    item->ApplyStatus(QString());
    item->idleSince = QDateTime();
    item->lastOnline = clock_.Now();
    item->lastOnlineKnown = true;
    model_->ItemChanged(item);
  }
  Counter();
  historyModel_->Repaint();
  if (!SameName(name, lastOfflineName_) || lastOfflineName_.isEmpty()) {
    lastOfflineName_ = name;
    Raise(ContactOfflineAlert, name);
    Raise(RoomContactOffline, name);
  }
}

void TContactsController::HandleContactStatus(const QString &name, const QString &status) {
  const TParsedStatus parsed = ParseServerStatus(status);
  const QDateTime now = clock_.Now();
  const bool idle = parsed.status == kStatusIdle;
  const QDateTime idleStart = parsed.idleWithTime ? parsed.idleStart : now;
  Raise(ConversationPresence, name, true, parsed.status, false);
  if (TBuddyItem *item = buddies_.Find(name)) {
    const bool wasIdle = item->ShownIdle();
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
    if (idle)
      Raise(RoomContactIdle, name);
    else if (wasIdle)
      Raise(RoomContactBack, name);
  }
  if (IsHistoryStatus(parsed.status))
    AddHistory(name, parsed.status);
  historyModel_->Repaint();
}

void TContactsController::AddHistory(const QString &name, const QString &status) {
  if (history_.AddFront({name, status, clock_.Now()}))
    historyModel_->Rebuild();
}

void TContactsController::HandleContactRemoved(const QString &name) {
  DropRecord(name);
}

void TContactsController::DropRecord(const QString &name) {
  if (indexes_.SearchActive())
    CancelSearch();
  if (TBuddyItem *item = buddies_.Find(name)) {
    model_->RemoveItem(item);
    buddies_.Remove(name); // frees the record
  }
  history_.RemoveName(name);
  historyModel_->Rebuild();
  Counter();
}

void TContactsController::HandleStatusHistory(const QStringList &lines) {
  history_.Clear();
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString &line = lines[i];
    const qsizetype first = line.indexOf(kSub);
    const qsizetype second = first < 0 ? -1 : line.indexOf(kSub, first + 1);
    if (second < 0)
      continue; // malformed: skipped
    const QString status = line.mid(second + 1);
    if (status.isEmpty())
      continue;
    bool ok = false;
    const double days =
        QStringView(line).mid(first + 1, second - first - 1).trimmed().toDouble(&ok);
    if (!ok)
      break; // a parse error ends the walk; what was read stays
    history_.Append({line.left(first), status, ServerDaysToLocal(days)});
  }
  historyModel_->Rebuild();
}

void TContactsController::HandleLastOnlineTimes(const QString &name, const QDateTime &time) {
  buddies_.SetLastOnline(name, time);
}

void TContactsController::HandleProfileInfo(int profileNumber) {
  if (profileNumber == -1) {
    Raise(ShowError, QStringLiteral("That user has no profile."));
    return;
  }
  Raise(OpenBrowser, QUrl(WebUrl(QStringLiteral("/index.php?action=profile;u=") +
                                 QString::number(profileNumber))));
}

void TContactsController::HandleConnected() {
  history_.Clear();
  historyModel_->Rebuild();
}

void TContactsController::Clear() {
  LoadBegin();
  history_.Clear();
  historyModel_->Rebuild();
  tiGetLastOnline_->SetEnabled(false);
  tiLastOnlinePause_->SetEnabled(false);
  Counter();
}

// ---------------------------------------------------------------- search and actions

void TContactsController::Search(const QString &text) {
  if (text.isEmpty() || text == QLatin1String("Search..")) {
    CancelSearch();
    return;
  }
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
  if (!ContactConnectionUp || !ContactConnectionUp()) {
    Raise(ShowMessage, QStringLiteral("Please wait while Kivora Messenger connects to the contact "
                                      "management server to perform this action."));
    return;
  }
  if (AskYesNo && !AskYesNo(QStringLiteral("Are you sure you want to remove contact ") + name +
                            QLatin1Char('?')))
    return;
  Raise(RemoveContact, name);
  DropRecord(name);
}

QUrl TContactsController::ProfilePageUrl(const QString &name) const {
  return QUrl(WebUrl(QStringLiteral("/r-view_profile.php?u=") + UrlEncode(name)));
}

void TContactsController::ViewProfilePage(const QString &name) {
  Raise(OpenBrowser, ProfilePageUrl(name));
}

void TContactsController::RequestProfileInfo(const QString &name) {
  Raise(RequestProfile, name);
}

void TContactsController::OpenConversationWith(const QString &name) {
  Raise(OpenConversation, name);
}

void TContactsController::AddLocalContact(const QString &name) {
  if (name.trimmed().isEmpty() || buddies_.Contains(name))
    return;
  TBuddyItem *item = buddies_.AddOrGet(name, QString(), false, clock_.Now());
  model_->InsertItem(item);
  Counter();
}

// ---------------------------------------------------------------- pictures

void TContactsController::HandleContactPicture(const QString &name, const QString &pictureAddress,
                                               const QString &pictureKind) {
  if (pictureKind != kPictureKindPng)
    return;
  const QString address = pictureAddress == QLatin1String("-") ? QString() : pictureAddress;
  if (TBuddyItem *item = buddies_.Find(name)) {
    // The announcement names the new picture: fetch that one, not the old.
    item->pictureAddress = address;
    item->pictureKind = pictureKind;
    item->pictureFetched = false;
    StartPictureFetching();
  }
  Raise(ConversationPicture, name, address, pictureKind);
}

void TContactsController::HandleContactPictures(const QStringList &lines) {
  bool anyPng = false;
  for (const QString &line : lines) {
    const QStringList fields = line.split(kSub);
    if (fields.size() < 3 || fields[2] != kPictureKindPng)
      continue;
    anyPng = true;
    buddies_.SetPicture(fields[0], fields[1] == QLatin1String("-") ? QString() : fields[1],
                        fields[2]);
  }
  if (anyPng)
    StartPictureFetching();
}

void TContactsController::StartPictureFetching() {
  if (compact_ || !displayPictures_ || pictures_.Busy())
    return;
  NextPicture();
}

void TContactsController::NextPicture() {
  if (compact_ || !displayPictures_) {
    Raise(PictureProgress, false);
    return;
  }
  for (int i = 0; i < buddies_.Count(); ++i) {
    TBuddyItem *item = buddies_.At(i);
    if (item->pictureFetched || item->pictureAddress.isEmpty() || item->pictureKind.isEmpty())
      continue;
    item->pictureFetched = true; // a failed download is not tried again this session
    const auto failed = failedPictures_.constFind(item->key);
    if (failed != failedPictures_.cend() && *failed == item->pictureAddress)
      continue; // nor in a later list, while the address stays the same
    const QString key = item->key;
    const QString address = item->pictureAddress;
    Raise(PictureProgress, true);
    if (pictures_.Download(address, PictureFileName(QStringLiteral("KVDI_"), item->name),
                           [this, key, address](bool success, const QString &path) {
                             PictureArrived(key, address, success, path);
                           }))
      return;
    failedPictures_.insert(key, address); // not a web address
  }
  Raise(PictureProgress, false);
}

void TContactsController::PictureArrived(const QString &key, const QString &address, bool success,
                                         const QString &path) {
  // The record may have gone (removed, or a new list) while the download ran.
  TBuddyItem *item = buddies_.Find(key);
  const QImage thumbnail = success ? LoadPictureFitted(path, QSize(32, 32)) : QImage();
  if (thumbnail.isNull())
    failedPictures_.insert(key, address);
  else
    failedPictures_.remove(key);
  if (item && !thumbnail.isNull() && item->pictureKind == kPictureKindPng) {
    item->thumbnail = thumbnail;
    item->pictureIndex = 0;
    item->pictureFile = path;
    model_->ItemChanged(item);
  }
  NextPicture();
}

void TContactsController::HandleOwnPictureChanged(const QString &pictureAddress,
                                                  const QString &pictureKind) {
  if (!ownPictureFile_.isEmpty())
    QFile::remove(ownPictureFile_);
  ownPictureFile_.clear();
  const QString address = pictureAddress == QLatin1String("-") ? QString() : pictureAddress;
  if (address.isEmpty() || pictureKind != kPictureKindPng) {
    ownPicture_.Cancel();
    Raise(OwnPictureReady, QString());
    return;
  }
  const QString fileName = QStringLiteral("KVDIM_me") +
                           QString::number(QRandomGenerator::global()->bounded(1000000)) +
                           kPictureKindPng;
  const bool started =
      ownPicture_.Download(address, fileName, [this](bool success, const QString &path) {
        ownPictureFile_ = success ? path : QString();
        Raise(OwnPictureReady, ownPictureFile_);
      });
  if (!started)
    Raise(OwnPictureReady, QString());
}
