#pragma once
// --remember-account: adds the account (password read from the first line of
// standard input, so it never shows in the process list) to "Accounts.ini",
// makes it the current selection and turns automatic sign-in on. Returns the
// program's exit code.

#include <QString>

int RememberAccount(const QString &userName);
