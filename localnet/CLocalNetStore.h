#pragma once
// What the local network remembers, in plain files of its data folder:
//
//   accounts.ini  the accounts, edited by hand (see README): one section per
//                 account named by its user name, with Password, Kind, Level,
//                 Profile, Picture, Status and Bot. Passwords stand in the
//                 clear, so the file is kept readable by its owner only.
//   state.json    what the network learnt while running: contacts, pending
//                 contact requests and denials, offline messages, statuses
//                 with their history, last-online times and uploaded pictures. Written after
//                 each change, owner-only, never holding a password.
//   pictures/     display pictures named by the accounts' Picture keys.
//   tutorials.txt the help topics: one "number|title" per line.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TLocalAccount {
  QString name; // as spelled in the accounts file
  QString password;
  QString kind = QStringLiteral("MEMBER");
  QString level = QStringLiteral("1");
  QString profile = QStringLiteral("-");
  QString picture; // file name in pictures/, empty for none
  bool bot = false;
  bool admin = false; // may kick and ban accounts off the network
};

enum class TContactState { Pending, Confirmed };

struct TContactRequest {
  QString from;
  QString to;
  QString message;
};

struct TOfflineMessage {
  QString from;
  QString to;
  double time = 0; // server days
  QString text;
};

struct TStatusEntry {
  double time = 0; // server days
  QString status;
};

class TLocalNetStore {
public:
  static constexpr int kMaxContacts = 200;
  static constexpr int kMaxOfflinePerAccount = 200;
  static constexpr int kMaxStatusHistory = 20;
  static constexpr int kMaxRequestsPerAccount = 200;

  explicit TLocalNetStore(QString dataDir);

  // Reads the accounts file (required) and the state file (if any).
  bool Load(QString *error);
  // Writes the state file; false when it could not be written.
  bool Save();
  const QString &DataDir() const { return dataDir_; }
  QString PicturePath(const TLocalAccount &account) const;
  // Stores a picture uploaded for an account as its display picture, in a
  // file of its own named after the account (written whole or not at all),
  // and remembers it in the state file; false when it could not be written.
  bool SetPicture(const QString &name, const QByteArray &png);

  // Accounts, looked up without regard to letter case.
  const TLocalAccount *Find(const QString &name) const;
  QList<const TLocalAccount *> Accounts() const;
  // True when the account exists, is not played by the server, and the
  // password matches exactly. An empty password never matches.
  bool CheckPassword(const QString &name, const QString &password) const;
  // The account whose web credential (hex SHA-1 of the lower-cased name, "/",
  // hex SHA-1 of the lower-cased name and the password) is the given text.
  const TLocalAccount *FindByWebCredential(const QString &credential) const;
  // Adds an account in memory (tests and the load tool); not written back.
  void AddAccount(const TLocalAccount &account);

  // Contacts of an account: the names it added, each pending (asked, not yet
  // answered) or confirmed (both sides agreed).
  QStringList Contacts(const QString &name) const;
  std::optional<TContactState> ContactState(const QString &owner, const QString &contact) const;
  void SetContact(const QString &owner, const QString &contact, TContactState state);
  void RemoveContact(const QString &owner, const QString &contact);
  int ContactCount(const QString &owner) const;
  // Confirmed both ways: the two see each other's presence.
  bool Mutual(const QString &a, const QString &b) const;

  bool AddRequest(const TContactRequest &request);
  std::optional<TContactRequest> Request(const QString &from, const QString &to) const;
  void RemoveRequest(const QString &from, const QString &to);
  QList<TContactRequest> RequestsTo(const QString &to) const;

  void AddDenial(const QString &to, const QString &from);
  QStringList TakeDenials(const QString &to);

  bool AddOfflineMessage(const TOfflineMessage &message);
  QList<TOfflineMessage> TakeOfflineMessages(const QString &to);

  QString Status(const QString &name) const; // "-" when none
  void SetStatus(const QString &name, const QString &status, double time);
  QList<TStatusEntry> StatusHistory(const QString &name) const;

  std::optional<double> LastOnline(const QString &name) const;
  void SetLastOnline(const QString &name, double time);

private:
  QString Spelling(const QString &name) const;
  bool LoadAccounts(QString *error);
  void LoadState();

  QString dataDir_;
  QHash<QString, TLocalAccount> accounts_; // by name key
  QStringList accountOrder_;               // name keys in file order
  // owner key -> (contact key -> state), with the contact's spelling kept apart
  QHash<QString, QHash<QString, TContactState>> contacts_;
  QHash<QString, QStringList> contactOrder_;
  QList<TContactRequest> requests_;
  QHash<QString, QStringList> denials_;
  QList<TOfflineMessage> offline_;
  QHash<QString, QString> status_;
  QHash<QString, QList<TStatusEntry>> statusHistory_;
  QHash<QString, double> lastOnline_;
  QHash<QString, QString> uploadedPictures_; // name key -> file name in pictures/
};
