/*
 * Saves an account given on the command line: the password is the first line of standard input,
 * and the trimmed user name is added, selected and set to sign in automatically. Returns 2 for a
 * blank name or an empty password, 1 when a file cannot be written, and 0 otherwise.
 */
#include "shell/URememberAccount.h"

#include "protocol/CAccounts.h"
#include "settings/CSettings.h"
#include "settings/UProgramFolder.h"

#include <QTextStream>

#include <cstdio>

int RememberAccount(const QString &userName) {
  QTextStream in(stdin);
  const QString password = in.readLine();
  if (userName.trimmed().isEmpty() || password.isEmpty()) {
    std::fputs("kivora: --remember-account needs a user name and a password on standard input\n",
               stderr);
    return 2;
  }
  const QString settingsFile = ProgramFile(QStringLiteral("Settings.ini"));
  TSettings settings;
  settings.Load(settingsFile); // also readies the key of remembered passwords
  TAccountCollection accounts;
  accounts.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));
  accounts.Load();
  accounts.Add(userName.trimmed(), password, TAccountCollection::TPasswordForm::Plain);
  accounts.SetCurrentSelection(userName.trimmed());
  settings.autoLogin = true;
  // Because of the short-circuit, the settings are not written at all when saving the accounts
  // file fails.
  if (!accounts.Save() || !settings.Save(settingsFile)) {
    std::fputs("kivora: could not write the program folder\n", stderr);
    return 1;
  }
  return 0;
}
