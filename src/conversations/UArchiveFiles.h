#pragma once
// The private-message archive's files, as pure functions: who is archived, the
// file of a partner and a day, the day numbers, the entries and their
// line-by-line cipher.
//
// The archive keeps one file per partner and day in the "Archives" folder of
// the program folder. A file is named after the partner's name in hexadecimal
// (each byte of the 8-bit name as two upper-case digits), "--", the day number
// (whole days since 30 December 1899 in local time) and ".txt"; an older form
// of the day part holds a date with "_" for its separators. Each line of a file
// is one entry, "[time] sender: message", enciphered on its own with the
// payload cipher in text mode (so every line is Base64 text).

#include "settings/CPreferences.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// The network's company account: never archived, and its files are removed.
QString CompanyAccountName(); // "qensolutions"
bool IsCompanyAccount(QStringView name);

// The name shown for a file whose partner part cannot be read.
QString UndecodableArchiveName(); // "ERROR_DECODING_USERNAME"

// What decides whether a conversation is archived.
struct TArchivePrivacy {
  QString ownUserName;
  TWhoRule rule = TWhoRule::ContactsOnly; // Nobody: "Never Archive"
  bool partnerIsContact = false;
};
// Never the company account, never with "Never Archive"; the user's own
// conversations always otherwise; others with "Anyone", or with "Contacts
// Only" when the partner is a contact.
bool ArchiveAllowed(const QString &partner, const TArchivePrivacy &privacy);

// Whole days since 30 December 1899 (1 January 2011 is 40544), and back.
int ArchiveDayNumber(const QDate &date);
QDate ArchiveDate(int dayNumber);

// The partner part of a file name and its reading. A part of odd length or
// with anything but hexadecimal digits reads as UndecodableArchiveName().
QString EncodeArchivePartner(const QString &partner);
QString DecodeArchivePartner(QStringView hex);

// "6A6F65--40544.txt" for joe on 1 January 2011.
QString ArchiveFileName(const QString &partner, const QDate &date);

// A file name of the archive cut into its parts: the partner part (before the
// first "--") and the day part (after it, without ".txt"). Nothing for a name
// that does not end in ".txt" (letter case ignored) or has no "--".
struct TArchiveNameParts {
  QStringView partnerHex;
  QStringView dayPart;
};
std::optional<TArchiveNameParts> SplitArchiveFileName(QStringView fileName);

// The day of a day part: digits are the day number itself; anything else is
// the older date form, every "_" read as the date separator and the result
// read as a date in the locale's short date form (with a two- or four-digit
// year). 0 when neither reads.
struct TArchiveDay {
  int number = 0;
  bool dateForm = false; // the older "_" form
};
TArchiveDay ReadArchiveDay(QStringView dayPart, const QLocale &locale = QLocale());

// The plain text of one entry: "[", the time in the locale's short time
// form, "] ", the sender, ": ", the message as shown.
QString ArchiveEntry(const QTime &time, const QString &sender, const QString &message,
                     const QLocale &locale = QLocale());

// One line of a file (without its line end) from an entry, and back. The
// entry travels as 8-bit text, so every character the wire carries survives.
QByteArray EncipherArchiveLine(const QString &entry, QByteArrayView keyString);
QString DecipherArchiveLine(QByteArrayView line, QByteArrayView keyString);

// A deciphered line cut for showing: the time stamp with its "] ", the name
// and the message. Without "] " and a later ": " the line is not an entry and
// is shown as it is.
struct TArchiveLineParts {
  bool isEntry = false;
  QString stamp; // "[12:01 PM] "
  QString name;
  QString message;
};
TArchiveLineParts SplitArchiveLine(const QString &line);
