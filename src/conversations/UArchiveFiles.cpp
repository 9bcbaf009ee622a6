/*
 * Implements the archive's file rules as stateless functions over names, dates and lines. A file
 * name is built by ArchiveFileName from EncodeArchivePartner and ArchiveDayNumber.
 * SplitArchiveFileName cuts it back into two views, which DecodeArchivePartner and ReadArchiveDay
 * read. Entry lines go through the payload cipher in text mode.
 */
#include "conversations/UArchiveFiles.h"

#include "common/UText.h"
#include "protocol/UCipher.h"

#include <algorithm>

namespace {

// Day 0 of the numbering. daysTo counts calendar days, so 31 December 1899 is 1 and earlier dates
// give negative numbers.
const QDate kDayZero(1899, 12, 30);

bool IsHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

bool AllDigits(QStringView text) {
  if (text.isEmpty())
    return false;
  for (const QChar c : text)
    if (c.unicode() < u'0' || c.unicode() > u'9')
      return false;
  return true;
}

} // namespace

QString CompanyAccountName() {
  return QStringLiteral("qensolutions");
}

bool IsCompanyAccount(QStringView name) {
  return SameName(name, CompanyAccountName());
}

QString UndecodableArchiveName() {
  return QStringLiteral("ERROR_DECODING_USERNAME");
}

bool ArchiveAllowed(const QString &partner, const TArchivePrivacy &privacy) {
  // "Never Archive" is tested before the own-name case, so it holds even when the partner is the
  // user's own name.
  if (IsCompanyAccount(partner) || privacy.rule == TWhoRule::Nobody)
    return false;
  if (!privacy.ownUserName.isEmpty() && SameName(partner, privacy.ownUserName))
    return true;
  switch (privacy.rule) {
  case TWhoRule::Anyone:
    return true;
  case TWhoRule::ContactsOnly:
    return privacy.partnerIsContact;
  case TWhoRule::Nobody:
    break;
  }
  return false;
}

int ArchiveDayNumber(const QDate &date) {
  return int(kDayZero.daysTo(date));
}

QDate ArchiveDate(int dayNumber) {
  return kDayZero.addDays(dayNumber);
}

QString EncodeArchivePartner(const QString &partner) {
  return QString::fromLatin1(ToWire(partner).toHex().toUpper());
}

QString DecodeArchivePartner(QStringView hex) {
  // An empty part passes both checks and decodes to an empty name.
  if (hex.size() % 2 != 0)
    return UndecodableArchiveName();
  for (const QChar c : hex)
    if (!IsHexDigit(c))
      return UndecodableArchiveName();
  return FromWire(QByteArray::fromHex(hex.toLatin1()));
}

QString ArchiveFileName(const QString &partner, const QDate &date) {
  return EncodeArchivePartner(partner) + QStringLiteral("--") +
         QString::number(ArchiveDayNumber(date)) + QStringLiteral(".txt");
}

std::optional<TArchiveNameParts> SplitArchiveFileName(QStringView fileName) {
  if (!fileName.endsWith(u".txt", Qt::CaseInsensitive))
    return std::nullopt;
  // The returned views point into fileName, which must outlive them. The first "--" splits the
  // name: "AB--CD--5.txt" gives "AB" and "CD--5".
  const QStringView base = fileName.chopped(4);
  const qsizetype separator = base.indexOf(u"--");
  if (separator < 0)
    return std::nullopt;
  return TArchiveNameParts{base.left(separator), base.mid(separator + 2)};
}

TArchiveDay ReadArchiveDay(QStringView dayPart, const QLocale &locale) {
  if (AllDigits(dayPart)) {
    bool ok = false;
    const int number = dayPart.toInt(&ok);
    // Digits too many for an int fail toInt and read as day 0.
    return {ok ? number : 0, false};
  }
  // The older form wrote the date's separators as "_"; they are read as "/",
  // and so are the separators of the locale's format.
  QString text = dayPart.toString();
  text.replace(u'_', u'/');
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // Every separator of the locale's format becomes "/", and quotes are kept for literal text.
  // "dd.MM.yy" turns into "dd/MM/yy", which matches a stored "31_12_10" read as "31/12/10".
  for (QChar &c : format)
    if (!c.isLetterOrNumber() && c != u'\'')
      c = u'/';
  QDate date = locale.toDate(text, format);
  // A four-digit year fails a "yy" format, so "12/31/2010" against "M/d/yy" is tried again as
  // "M/d/yyyy".
  if (!date.isValid() && format.contains(QLatin1String("yy")) &&
      !format.contains(QLatin1String("yyyy"))) {
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    date = locale.toDate(text, format);
  }
  // Dates before day zero would give a negative number; they are clamped to 0, the same as an
  // unreadable day.
  return {date.isValid() ? std::max(ArchiveDayNumber(date), 0) : 0, true};
}

QString ArchiveEntry(const QTime &time, const QString &sender, const QString &message,
                     const QLocale &locale) {
  return u'[' + locale.toString(time, QLocale::ShortFormat) + QStringLiteral("] ") + sender +
         QStringLiteral(": ") + message;
}

QByteArray EncipherArchiveLine(const QString &entry, QByteArrayView keyString) {
  return EncipherPayload(ToWire(entry), keyString, TPayloadMode::Text);
}

QString DecipherArchiveLine(QByteArrayView line, QByteArrayView keyString) {
  return FromWire(DecipherPayload(line, keyString, TPayloadMode::Text));
}

TArchiveLineParts SplitArchiveLine(const QString &line) {
  const qsizetype stampEnd = line.indexOf(QLatin1String("] "));
  if (stampEnd < 0)
    return {false, {}, {}, line};
  const qsizetype nameStart = stampEnd + 2;
  const qsizetype nameEnd = line.indexOf(QLatin1String(": "), nameStart);
  if (nameEnd < 0)
    return {false, {}, {}, line};
  // The name ends at the first ": " after the stamp, so the message may hold more. "[12:01 PM]
  // joe: a: b" gives name "joe" and message "a: b".
  return {true, line.left(nameStart), line.mid(nameStart, nameEnd - nameStart),
          line.mid(nameEnd + 2)};
}
