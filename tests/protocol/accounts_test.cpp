/*
 * Checks how TAccountCollection keeps accounts in memory and in its file. Names match without
 * regard to case, and adding a name that is already there replaces its password but keeps the
 * first spelling. Passwords are held enciphered under the machine key string, which each test sets
 * first so that results do not depend on the machine. Saving writes CRLF sections with owner-only
 * permissions, and loading reads back the names, passwords and current selection.
 */
#include "protocol/CAccounts.h"
#include "protocol/UCipher.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Accounts, AddReplacesByNameAndPasswordsAreStoredEnciphered) {
  SetMachineKeyString("this-machine");
  TAccountCollection accounts;
  // Plain passwords are enciphered on Add, while Stored ones are taken as already enciphered, so
  // "bob" still reads back "pw" from Password().
  accounts.Add("Alice", "secret1", TAccountCollection::TPasswordForm::Plain);
  accounts.Add("bob", EncipherStoredSecret("pw"), TAccountCollection::TPasswordForm::Stored);
  // "ALICE" matches "Alice", so the entry is replaced: the list keeps two names and the first
  // spelling, with the new password.
  accounts.Add("ALICE", "secret2", TAccountCollection::TPasswordForm::Plain);
  ASSERT_EQ(accounts.UserNames(), QStringList({"Alice", "bob"}));
  EXPECT_EQ(accounts.Find("alice")->Password(), "secret2");
  EXPECT_NE(accounts.Find("alice")->StoredPassword(), "secret2");
  EXPECT_EQ(accounts.Find("BOB")->Password(), "pw");
  accounts.Remove("BOB");
  EXPECT_EQ(accounts.Find("bob"), nullptr);
}

TEST(Accounts, FileRoundTripOwnerOnlyAndSkipsEmptyEntries) {
  SetMachineKeyString("this-machine");
  QTemporaryDir dir;
  const QString path = dir.filePath("Accounts.ini");
  TAccountCollection accounts;
  accounts.SetFileName(path);
  accounts.Add("Alice", "secret", TAccountCollection::TPasswordForm::Plain);
  accounts.Add("Bob", "hunter2", TAccountCollection::TPasswordForm::Plain);
  accounts.SetCurrentSelection("Bob");
  ASSERT_TRUE(accounts.Save());
  // No read or write bit may be set for group or others.
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_FALSE(text.contains("secret")) << "no password in the clear";
  // Accounts are written in order as numbered sections, so Bob, added second, is Account1.
  EXPECT_TRUE(text.contains("[Account1]\r\nUsername=Bob\r\nPassword="));

  TAccountCollection loaded;
  loaded.SetFileName(path);
  loaded.Load();
  EXPECT_EQ(loaded.UserNames(), QStringList({"Alice", "Bob"}));
  EXPECT_EQ(loaded.CurrentSelection(), "Bob");
  EXPECT_EQ(loaded.Find("bob")->Password(), "hunter2");

  // Empty entries are skipped; a count that lies reads no further than the file.
  f.close();
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The count claims two billion entries but only two sections follow, and Account0 has an empty
  // user name, so only Carol loads.
  f.write("[Data]\r\nCount=2000000000\r\n[Account0]\r\nUsername=\r\nPassword=x\r\n"
          "[Account1]\r\nUsername=Carol\r\nPassword=" +
          EncipherStoredSecret("pw").toLatin1() + "\r\n");
  f.close();
  // Load replaces the earlier list, so Alice and Bob are gone afterwards.
  loaded.Load();
  EXPECT_EQ(loaded.UserNames(), QStringList({"Carol"}));

  // An empty list writes no account sections.
  TAccountCollection empty;
  empty.SetFileName(path);
  ASSERT_TRUE(empty.Save());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The exact bytes: no account sections and an empty selection.
  EXPECT_EQ(f.readAll(), "[Data]\r\nCount=0\r\nCurrentSelection=\r\n");
}
