/*
 * Keeps the saved accounts, each a user name with its password in stored (enciphered) form, plus
 * the name of the current selection, in an INI file. Load rebuilds the list from sections
 * Account0, Account1 and so on, and Save rewrites the whole file. Every addition goes through Add,
 * which keeps names unique under SameName.
 */
#include "protocol/CAccounts.h"

#include "common/CIniFile.h"
#include "common/UText.h"
#include "protocol/UCipher.h"

#include <QFile>

QString TAccount::Password() const {
  return DecipherStoredSecret(storedPassword_);
}

void TAccountCollection::Add(const QString &userName, const QString &password, TPasswordForm form) {
  // A plain password is enciphered here and a stored one is kept as it is; an existing name keeps
  // its place and only takes the new password.
  const QString stored = form == TPasswordForm::Plain ? EncipherStoredSecret(password) : password;
  for (TAccount &account : accounts_)
    if (SameName(account.userName_, userName)) {
      account.storedPassword_ = stored;
      return;
    }
  accounts_.emplace_back(userName, stored);
}

void TAccountCollection::Remove(const QString &userName) {
  std::erase_if(accounts_,
                [&](const TAccount &account) { return SameName(account.UserName(), userName); });
}

const TAccount *TAccountCollection::Find(const QString &userName) const {
  for (const TAccount &account : accounts_)
    if (SameName(account.UserName(), userName))
      return &account;
  return nullptr;
}

QStringList TAccountCollection::UserNames() const {
  QStringList names;
  for (const TAccount &account : accounts_)
    names.append(account.UserName());
  return names;
}

void TAccountCollection::Load() {
  accounts_.clear();
  const TIniFile ini(fileName_);
  const int count = ini.ReadInteger(QStringLiteral("Data"), QStringLiteral("Count"), 0);
  currentSelection_ =
      ini.ReadString(QStringLiteral("Data"), QStringLiteral("CurrentSelection"), {});
  // A count larger than the file's sections (a damaged file) reads nothing more
  // past the highest account section present.
  int highest = -1;
  for (const QString &section : ini.ReadSections())
    if (section.startsWith(QStringLiteral("Account"), Qt::CaseInsensitive)) {
      bool ok = false;
      // Seven letters skip "Account", so "Account3" gives 3; a suffix that is not a number is
      // ignored.
      const int index = section.mid(7).toInt(&ok);
      if (ok && index >= 0)
        highest = std::max(highest, index);
    }
  // With Count 5 but only Account0 to Account2 present, this reads indexes 0 to 2. Entries with an
  // empty name or password are skipped, and a repeated name just replaces the earlier password.
  for (int i = 0; i < count && i <= highest; ++i) {
    const QString section = QStringLiteral("Account") + QString::number(i);
    const QString name = ini.ReadString(section, QStringLiteral("Username"), {});
    const QString stored = ini.ReadString(section, QStringLiteral("Password"), {});
    if (!name.isEmpty() && !stored.isEmpty())
      Add(name, stored, TPasswordForm::Stored);
  }
}

bool TAccountCollection::Save() const {
  TIniFile ini(fileName_);
  // Cleared first so the file holds only the current accounts, numbered from 0 as Load expects.
  ini.Clear();
  ini.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ini.WriteInteger(QStringLiteral("Data"), QStringLiteral("Count"),
                   static_cast<int>(accounts_.size()));
  ini.WriteString(QStringLiteral("Data"), QStringLiteral("CurrentSelection"), currentSelection_);
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    const QString section = QStringLiteral("Account") + QString::number(i);
    ini.WriteString(section, QStringLiteral("Username"), accounts_[i].UserName());
    ini.WriteString(section, QStringLiteral("Password"), accounts_[i].StoredPassword());
  }
  return ini.UpdateFile();
}

std::optional<QString> TAccountCollection::Select(const QString &userName) {
  const TAccount *account = Find(userName);
  if (!account)
    return std::nullopt;
  // The selection takes the collection's spelling of the name, not the caller's.
  SetCurrentSelection(account->UserName());
  return account->Password();
}

bool TAccountCollection::Remember(const QString &userName, const QString &password) {
  const QString name = userName.trimmed();
  // Leaves the collection unchanged and reports false.
  if (name.isEmpty() || password.isEmpty())
    return false;
  Add(name, password, TPasswordForm::Plain);
  SetCurrentSelection(name);
  return true;
}

bool TAccountCollection::Forget(const QString &userName) {
  const QString name = userName.trimmed();
  if (!Find(name))
    return false;
  Remove(name);
  // The selection is cleared only when it named the forgotten account.
  if (SameName(currentSelection_, name))
    SetCurrentSelection({});
  return true;
}

QString TAccountCollection::Selected() const {
  const QString selection = currentSelection_;
  // A selection naming no account falls back to the first name, or an empty string when there are
  // none.
  return Find(selection) ? selection : UserNames().value(0);
}

void TAccountCollection::TakeOver(const QString &userName, const QString &storedPassword) {
  // Never overwrites an account that already exists.
  if (userName.isEmpty() || storedPassword.isEmpty() || Find(userName))
    return;
  Add(userName, storedPassword, TPasswordForm::Stored);
  SetCurrentSelection(userName);
}
