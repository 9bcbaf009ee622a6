#pragma once
// Remembered sign-ins: user names with their passwords in the stored-secret
// form, kept in "Accounts.ini" (written owner-only). A plain password is never
// held in the list; it is deciphered when asked for.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TAccount {
public:
  TAccount(QString userName, QString storedPassword)
      : userName_(std::move(userName)), storedPassword_(std::move(storedPassword)) {}

  const QString &UserName() const { return userName_; }
  const QString &StoredPassword() const { return storedPassword_; }
  QString Password() const;

private:
  friend class TAccountCollection;
  QString userName_;
  QString storedPassword_;
};

class TAccountCollection {
public:
  enum class TPasswordForm { Plain, Stored };

  // Replaces the password of an account of the same name (any letter case), or
  // appends a new account.
  void Add(const QString &userName, const QString &password, TPasswordForm form);
  void Remove(const QString &userName);
  const TAccount *Find(const QString &userName) const;
  const std::vector<TAccount> &Accounts() const { return accounts_; }
  QStringList UserNames() const;

  const QString &CurrentSelection() const { return currentSelection_; }
  void SetCurrentSelection(const QString &userName) { currentSelection_ = userName; }

  // The account of that name was chosen: it becomes the current selection;
  // its password, when remembered.
  std::optional<QString> Select(const QString &userName);
  // "Save" and "Remove" of the sign-in page; false when nothing changed.
  bool Remember(const QString &userName, const QString &password);
  bool Forget(const QString &userName);
  // The account to show first: the current selection, else the first.
  QString Selected() const;
  // An account remembered the older way (one name and its stored password)
  // joins the list as the current selection, unless it is there already.
  void TakeOver(const QString &userName, const QString &storedPassword);

  const QString &FileName() const { return fileName_; }
  void SetFileName(const QString &fileName) { fileName_ = fileName; }

  // Loads "Count" accounts from the file, skipping entries whose user name or
  // password is empty. A missing file gives an empty list.
  void Load();
  // Deletes the file and writes it anew. Returns false when it could not be written.
  [[nodiscard]] bool Save() const;

private:
  std::vector<TAccount> accounts_;
  QString currentSelection_;
  QString fileName_;
};
