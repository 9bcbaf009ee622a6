/*
 * Holds the local network's accounts and everything it learns while running, and persists the
 * learnt part. Load reads accounts.ini first and fails without it, then merges state.json if
 * present; Save rebuilds state.json from the in-memory tables and writes it through
 * WriteFileAtomically. Every table is keyed by NameKey of a name, while Spelling maps a key back
 * to the account's own spelling for anything shown or stored. The order lists (accountOrder_,
 * contactOrder_) keep the insertion order that the hashes do not.
 */
#include "CLocalNetStore.h"

#include "common/CIniFile.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "protocol/CKivoraRPC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Read and write for the owner alone; used for accounts.ini and state.json, while uploaded
// pictures add read for group and others.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Accepts only ASCII letters and digits, '.', '_' and '-', and rejects empty, "." and "..", so no
// path separator can occur: "a/b.png" fails at '/', and a non-ASCII letter fails the 128 test.
bool IsSafeFileName(const QString &name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (QChar c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
      return false;
  return true;
}

} // namespace

TLocalNetStore::TLocalNetStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

// A name that matches an account comes back in the account's spelling; any other name, such as a
// contact key for an unknown account, is returned unchanged.
QString TLocalNetStore::Spelling(const QString &name) const {
  const auto it = accounts_.constFind(NameKey(name));
  return it == accounts_.constEnd() ? name : it->name;
}

// State is read only after the accounts, because the pictures section of state.json attaches to
// accounts that must already exist.
bool TLocalNetStore::Load(QString *error) {
  if (!LoadAccounts(error))
    return false;
  LoadState();
  return true;
}

bool TLocalNetStore::LoadAccounts(QString *error) {
  const QString path = QDir(dataDir_).filePath(QStringLiteral("accounts.ini"));
  if (!QFileInfo::exists(path)) {
    if (error)
      *error = QStringLiteral("no accounts file at %1").arg(path);
    return false;
  }
  // The file holds passwords: keep it to its owner.
  QFile::setPermissions(path, kOwnerOnly);
  // A section whose trimmed name is empty is skipped; two sections whose names share a key leave
  // the later one's fields at the earlier one's position (see AddAccount).
  TIniFile ini(path);
  for (const QString &section : ini.ReadSections()) {
    TLocalAccount account;
    account.name = section.trimmed();
    if (account.name.isEmpty())
      continue;
    account.password = ini.ReadString(section, QStringLiteral("Password"), {});
    // Missing keys fall back to TLocalAccount's defaults: "MEMBER", "1" and "-".
    account.kind = ini.ReadString(section, QStringLiteral("Kind"), account.kind);
    account.level = ini.ReadString(section, QStringLiteral("Level"), account.level);
    account.profile = ini.ReadString(section, QStringLiteral("Profile"), account.profile);
    const QString picture = ini.ReadString(section, QStringLiteral("Picture"), {});
    // An empty or unsafe Picture value leaves the picture empty, so PicturePath gives nothing.
    if (IsSafeFileName(picture))
      account.picture = picture;
    account.bot = ini.ReadBool(section, QStringLiteral("Bot"), false);
    account.admin = ini.ReadBool(section, QStringLiteral("Admin"), false);
    // Stored under the name key only when non-empty, so an account without Status reads as "-";
    // state.json, loaded later, overrides it.
    const QString status = ini.ReadString(section, QStringLiteral("Status"), {});
    AddAccount(account);
    if (!status.isEmpty())
      status_.insert(NameKey(account.name), status);
  }
  return true;
}

// Re-adding an existing key replaces the record but keeps its first place in the order.
void TLocalNetStore::AddAccount(const TLocalAccount &account) {
  const QString key = NameKey(account.name);
  if (!accounts_.contains(key))
    accountOrder_.append(key);
  accounts_.insert(key, account);
}

// Relative to the data folder; empty when the account has no picture.
QString TLocalNetStore::PicturePath(const TLocalAccount &account) const {
  if (account.picture.isEmpty())
    return {};
  return QDir(dataDir_).filePath(QStringLiteral("pictures/") + account.picture);
}

// An unknown account fails before anything is written.
bool TLocalNetStore::SetPicture(const QString &name, const QByteArray &png) {
  const auto it = accounts_.find(NameKey(name));
  if (it == accounts_.end())
    return false;
  // Named by the hexadecimal bytes of the name's key, so that no two accounts
  // share a file and no name can reach outside the folder.
  const QString file = QStringLiteral("upload-") +
                       QString::fromLatin1(NameKey(name).toUtf8().toHex()) + QStringLiteral(".png");
  const QDir data(dataDir_);
  // On failure the account keeps its old picture; on success the file is owner-writable and
  // readable by all.
  if (!data.mkpath(QStringLiteral("pictures")) ||
      !WriteFileAtomically(data.filePath(QStringLiteral("pictures/") + file), png,
                           kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther))
    return false;
  it->picture = file;
  // uploadedPictures_ is what Save writes under "pictures", so the upload survives a restart only
  // after the next Save.
  uploadedPictures_.insert(it.key(), file);
  return true;
}

const TLocalAccount *TLocalNetStore::Find(const QString &name) const {
  const auto it = accounts_.constFind(NameKey(name));
  return it == accounts_.constEnd() ? nullptr : &*it;
}

// The pointers point into accounts_, so a later insertion into that hash can invalidate them.
QList<const TLocalAccount *> TLocalNetStore::Accounts() const {
  QList<const TLocalAccount *> out;
  for (const QString &key : accountOrder_)
    out.append(&*accounts_.constFind(key));
  return out;
}

// Bots and accounts with an empty password never pass; the comparison is exact, letter case
// included.
bool TLocalNetStore::CheckPassword(const QString &name, const QString &password) const {
  const TLocalAccount *account = Find(name);
  return account && !account->bot && !account->password.isEmpty() && account->password == password;
}

const TLocalAccount *TLocalNetStore::FindByWebCredential(const QString &credential) const {
  const QString text = credential.toLower();
  // A credential is two 40-character hex digests around '/' (81 characters, slash at index 40);
  // anything else is refused without the scan.
  if (text.size() != 81 || text[40] != u'/')
    return nullptr;
  // Recomputes each eligible account's credential and compares it with the lower-cased text; the
  // first match in file order wins.
  for (const QString &key : accountOrder_) {
    const TLocalAccount &account = *accounts_.constFind(key);
    if (!account.bot && !account.password.isEmpty() &&
        MakeWebCredential(account.name, account.password) == text)
      return &account;
  }
  return nullptr;
}

// Contacts -------------------------------------------------------------------

QStringList TLocalNetStore::Contacts(const QString &name) const {
  // In the order the contacts were added, each spelled as its account is.
  QStringList out;
  for (const QString &key : contactOrder_.value(NameKey(name)))
    out.append(Spelling(key));
  return out;
}

// No value both when the owner has no contacts and when this contact is not among them.
std::optional<TContactState> TLocalNetStore::ContactState(const QString &owner,
                                                          const QString &contact) const {
  const auto list = contacts_.constFind(NameKey(owner));
  if (list == contacts_.constEnd())
    return std::nullopt;
  const auto it = list->constFind(NameKey(contact));
  if (it == list->constEnd())
    return std::nullopt;
  return *it;
}

void TLocalNetStore::SetContact(const QString &owner, const QString &contact, TContactState state) {
  const QString ownerKey = NameKey(owner), contactKey = NameKey(contact);
  auto &list = contacts_[ownerKey];
  // A new contact joins the end of the order; an existing one keeps its place and only its state
  // changes.
  if (!list.contains(contactKey))
    contactOrder_[ownerKey].append(contactKey);
  list.insert(contactKey, state);
}

void TLocalNetStore::RemoveContact(const QString &owner, const QString &contact) {
  const QString ownerKey = NameKey(owner), contactKey = NameKey(contact);
  // operator[] may leave empty entries for an unknown owner; Save skips owners with no contacts.
  contacts_[ownerKey].remove(contactKey);
  contactOrder_[ownerKey].removeAll(contactKey);
}

int TLocalNetStore::ContactCount(const QString &owner) const {
  // Counts pending and confirmed contacts alike.
  return static_cast<int>(contacts_.value(NameKey(owner)).size());
}

bool TLocalNetStore::Mutual(const QString &a, const QString &b) const {
  // A missing state compares unequal to Confirmed, so one side lacking the other is not mutual.
  return ContactState(a, b) == TContactState::Confirmed &&
         ContactState(b, a) == TContactState::Confirmed;
}

// Requests and denials -------------------------------------------------------

bool TLocalNetStore::AddRequest(const TContactRequest &request) {
  // Dropping the same pair's earlier request first makes re-asking replace it, and keeps it from
  // counting against the cap of kMaxRequestsPerAccount (200) per recipient.
  RemoveRequest(request.from, request.to);
  if (RequestsTo(request.to).size() >= kMaxRequestsPerAccount)
    return false;
  // Both ends are stored in their account spelling.
  requests_.append({Spelling(request.from), Spelling(request.to), request.message});
  return true;
}

std::optional<TContactRequest> TLocalNetStore::Request(const QString &from,
                                                       const QString &to) const {
  // The first request whose two ends match by SameName.
  for (const TContactRequest &r : requests_)
    if (SameName(r.from, from) && SameName(r.to, to))
      return r;
  return std::nullopt;
}

void TLocalNetStore::RemoveRequest(const QString &from, const QString &to) {
  // Removes every request for the pair.
  requests_.removeIf(
      [&](const TContactRequest &r) { return SameName(r.from, from) && SameName(r.to, to); });
}

QList<TContactRequest> TLocalNetStore::RequestsTo(const QString &to) const {
  QList<TContactRequest> out;
  for (const TContactRequest &r : requests_)
    if (SameName(r.to, to))
      out.append(r);
  return out;
}

void TLocalNetStore::AddDenial(const QString &to, const QString &from) {
  QStringList &list = denials_[NameKey(to)];
  // Duplicates are skipped without regard to case, and past kMaxContacts (200) further denials are
  // dropped silently.
  if (!list.contains(Spelling(from), Qt::CaseInsensitive) && list.size() < kMaxContacts)
    list.append(Spelling(from));
}

QStringList TLocalNetStore::TakeDenials(const QString &to) {
  // Removes the recipient's denials as it returns them; an empty list when there are none.
  return denials_.take(NameKey(to));
}

// Offline messages -----------------------------------------------------------

bool TLocalNetStore::AddOfflineMessage(const TOfflineMessage &message) {
  // At kMaxOfflinePerAccount (200) waiting messages for one recipient, a further one is refused.
  int count = 0;
  for (const TOfflineMessage &m : offline_)
    count += SameName(m.to, message.to) ? 1 : 0;
  if (count >= kMaxOfflinePerAccount)
    return false;
  TOfflineMessage kept = message;
  kept.to = Spelling(message.to);
  offline_.append(kept);
  return true;
}

QList<TOfflineMessage> TLocalNetStore::TakeOfflineMessages(const QString &to) {
  QList<TOfflineMessage> out;
  // One pass removes the recipient's messages and collects them in their stored order.
  offline_.removeIf([&](const TOfflineMessage &m) {
    if (!SameName(m.to, to))
      return false;
    out.append(m);
    return true;
  });
  return out;
}

// Statuses and last-online times ---------------------------------------------

QString TLocalNetStore::Status(const QString &name) const {
  return status_.value(NameKey(name), QStringLiteral("-"));
}

void TLocalNetStore::SetStatus(const QString &name, const QString &status, double time) {
  // The current status is always stored, whatever it is.
  status_.insert(NameKey(name), status);
  // Only texts the user wrote enter the history, never the built-in states.
  static const QStringList plain = {QStringLiteral("-"), QStringLiteral("Available"),
                                    QStringLiteral("Busy"), QStringLiteral("Idle")};
  // "busy" or "Idle-5" is skipped, while "At lunch" joins the history.
  if (status.isEmpty() || status.startsWith(QLatin1String("Idle-")) ||
      plain.contains(status, Qt::CaseInsensitive))
    return;
  auto &history = statusHistory_[NameKey(name)];
  history.append({time, status});
  // Only the kMaxStatusHistory (20) newest entries are kept, the oldest dropped first.
  while (history.size() > kMaxStatusHistory)
    history.removeFirst();
}

QList<TStatusEntry> TLocalNetStore::StatusHistory(const QString &name) const {
  return statusHistory_.value(NameKey(name));
}

std::optional<double> TLocalNetStore::LastOnline(const QString &name) const {
  const auto it = lastOnline_.constFind(NameKey(name));
  if (it == lastOnline_.constEnd())
    return std::nullopt;
  return *it;
}

void TLocalNetStore::SetLastOnline(const QString &name, double time) {
  lastOnline_.insert(NameKey(name), time);
}

// The state file -------------------------------------------------------------

void TLocalNetStore::LoadState() {
  QFile file(QDir(dataDir_).filePath(QStringLiteral("state.json")));
  // A missing or unreadable state file leaves only what accounts.ini gave.
  if (!file.open(QIODevice::ReadOnly))
    return;
  // Malformed JSON yields an empty object, so every section below reads as empty.
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  const QJsonObject contacts = root.value(QLatin1String("contacts")).toObject();
  for (auto owner = contacts.begin(); owner != contacts.end(); ++owner) {
    for (const QJsonValue &entry : owner.value().toArray()) {
      const QJsonObject o = entry.toObject();
      const QString name = o.value(QLatin1String("name")).toString();
      if (name.isEmpty())
        continue;
      // Through SetContact, so duplicates collapse and the file's order is kept; a missing
      // "confirmed" reads as pending.
      SetContact(owner.key(), name,
                 o.value(QLatin1String("confirmed")).toBool() ? TContactState::Confirmed
                                                              : TContactState::Pending);
    }
  }
  // Requests, denials and offline messages are appended as stored, without the caps or respelling
  // their Add methods apply.
  for (const QJsonValue &v : root.value(QLatin1String("requests")).toArray()) {
    const QJsonObject o = v.toObject();
    requests_.append({o.value(QLatin1String("from")).toString(),
                      o.value(QLatin1String("to")).toString(),
                      o.value(QLatin1String("message")).toString()});
  }
  const QJsonObject denials = root.value(QLatin1String("denials")).toObject();
  for (auto it = denials.begin(); it != denials.end(); ++it)
    for (const QJsonValue &v : it.value().toArray())
      denials_[NameKey(it.key())].append(v.toString());
  for (const QJsonValue &v : root.value(QLatin1String("offline")).toArray()) {
    const QJsonObject o = v.toObject();
    offline_.append(
        {o.value(QLatin1String("from")).toString(), o.value(QLatin1String("to")).toString(),
         o.value(QLatin1String("time")).toDouble(), o.value(QLatin1String("text")).toString()});
  }
  const QJsonObject status = root.value(QLatin1String("status")).toObject();
  for (auto it = status.begin(); it != status.end(); ++it)
    status_.insert(NameKey(it.key()), it.value().toString());
  const QJsonObject history = root.value(QLatin1String("statusHistory")).toObject();
  // History is appended untrimmed; the next SetStatus for the account trims it to
  // kMaxStatusHistory.
  for (auto it = history.begin(); it != history.end(); ++it)
    for (const QJsonValue &v : it.value().toArray())
      statusHistory_[NameKey(it.key())].append(
          {v.toObject().value(QLatin1String("time")).toDouble(),
           v.toObject().value(QLatin1String("status")).toString()});
  const QJsonObject lastOnline = root.value(QLatin1String("lastOnline")).toObject();
  for (auto it = lastOnline.begin(); it != lastOnline.end(); ++it)
    lastOnline_.insert(NameKey(it.key()), it.value().toDouble());
  const QJsonObject pictures = root.value(QLatin1String("pictures")).toObject();
  // Only for existing accounts and safe file names; an uploaded picture overrides the accounts
  // file's Picture.
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    const QString file = it.value().toString();
    const auto account = accounts_.find(NameKey(it.key()));
    if (account != accounts_.end() && IsSafeFileName(file)) {
      account->picture = file;
      uploadedPictures_.insert(account.key(), file);
    }
  }
}

bool TLocalNetStore::Save() {
  QJsonObject contacts;
  // Walks contactOrder_ so the file keeps each owner's order; owners whose lists are empty are
  // left out.
  for (auto it = contactOrder_.constBegin(); it != contactOrder_.constEnd(); ++it) {
    QJsonArray list;
    const auto &states = contacts_.value(it.key());
    for (const QString &key : it.value())
      list.append(QJsonObject{
          {QStringLiteral("name"), Spelling(key)},
          {QStringLiteral("confirmed"), states.value(key) == TContactState::Confirmed}});
    if (!list.isEmpty())
      contacts.insert(it.key(), list);
  }
  QJsonArray requests;
  for (const TContactRequest &r : requests_)
    requests.append(QJsonObject{{QStringLiteral("from"), r.from},
                                {QStringLiteral("to"), r.to},
                                {QStringLiteral("message"), r.message}});
  QJsonObject denials;
  for (auto it = denials_.constBegin(); it != denials_.constEnd(); ++it)
    if (!it.value().isEmpty())
      denials.insert(it.key(), QJsonArray::fromStringList(it.value()));
  QJsonArray offline;
  for (const TOfflineMessage &m : offline_)
    offline.append(QJsonObject{{QStringLiteral("from"), m.from},
                               {QStringLiteral("to"), m.to},
                               {QStringLiteral("time"), m.time},
                               {QStringLiteral("text"), m.text}});
  QJsonObject status;
  // Keys are already name keys; LoadState keys them again with NameKey.
  for (auto it = status_.constBegin(); it != status_.constEnd(); ++it)
    status.insert(it.key(), it.value());
  QJsonObject history;
  for (auto it = statusHistory_.constBegin(); it != statusHistory_.constEnd(); ++it) {
    QJsonArray list;
    for (const TStatusEntry &e : it.value())
      list.append(
          QJsonObject{{QStringLiteral("time"), e.time}, {QStringLiteral("status"), e.status}});
    history.insert(it.key(), list);
  }
  QJsonObject lastOnline;
  for (auto it = lastOnline_.constBegin(); it != lastOnline_.constEnd(); ++it)
    lastOnline.insert(it.key(), it.value());
  QJsonObject pictures;
  // Only uploaded pictures are written; Picture values from accounts.ini stay in that file.
  for (auto it = uploadedPictures_.constBegin(); it != uploadedPictures_.constEnd(); ++it)
    pictures.insert(it.key(), it.value());

  const QJsonObject root{
      {QStringLiteral("contacts"), contacts},     {QStringLiteral("requests"), requests},
      {QStringLiteral("denials"), denials},       {QStringLiteral("offline"), offline},
      {QStringLiteral("status"), status},         {QStringLiteral("statusHistory"), history},
      {QStringLiteral("lastOnline"), lastOnline}, {QStringLiteral("pictures"), pictures}};
  // Written indented with owner-only rights; the result is the write's success.
  return WriteFileAtomically(QDir(dataDir_).filePath(QStringLiteral("state.json")),
                             QJsonDocument(root).toJson(QJsonDocument::Indented), kOwnerOnly);
}
