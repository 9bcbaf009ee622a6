/*
 * Turns the directory's feed bodies into records, checks the names and topics of new rooms, and
 * fetches one feed at a time. ForEachLine splits a body into lines. ParseCategoryFeed cuts each
 * line at its first "|", while ScanRoomFeed cuts room lines into views and hands each record to a
 * callback; ParseRoomFeed copies those records into owned ones. TRoomListing starts a GET with Get
 * and arms a watchdog timer beside it, then Finished reports either OnData with the body converted
 * by FromWire, or OnFailure. The watchdog aborting the request is what turns a slow reply into a
 * failure.
 */
#include "rooms/CRoomListing.h"

#include "common/UText.h"
#include "platform/CClock.h"
#include "platform/CHttpClient.h"

namespace {

// A decimal number; anything else counts as 0.
int NumberOr0(QStringView text) {
  // Short runs of digits, the usual case, without the general conversion.
  if (!text.isEmpty() && text.size() <= 9) {
    // At most nine digits keep n below one billion, so within int, as in "999999999". n is built
    // even past a non-digit, but it is only returned when every character was a digit.
    int n = 0;
    bool digits = true;
    for (QChar c : text) {
      digits = digits && c >= u'0' && c <= u'9';
      n = n * 10 + (c.unicode() - u'0');
    }
    if (digits)
      return n;
  }
  // Anything else, such as " 42", "-3" or ten digits, goes through toInt on the trimmed text. A
  // failed conversion, such as "4x", gives 0.
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// A field's text; the one-digit texts (levels, flags) are shared, not copied.
QString FieldText(QStringView text) {
  static const QString digits[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                   QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                   QStringLiteral("9")};
  // A single digit returns a copy of the static string, which shares its data, so the many
  // one-digit level and flag fields of a large feed need no new buffer each.
  if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9')
    return digits[text[0].unicode() - u'0'];
  return text.toString();
}

// Every line, without its line end.
template <typename Each> void ForEachLine(QStringView all, Each each) {
  // The loop runs while at <= size. A body ending in "\n" yields one last empty line, and an empty
  // body yields one empty line; both callers skip such lines since they have no "|". A "\r" before
  // the "\n" is dropped, so CRLF bodies parse the same.
  for (qsizetype at = 0; at <= all.size();) {
    qsizetype end = all.indexOf(u'\n', at);
    if (end < 0)
      end = all.size();
    QStringView line = all.mid(at, end - at);
    if (line.endsWith(u'\r'))
      line.chop(1);
    each(line);
    at = end + 1;
  }
}

// The rating "adult", in any letter case.
bool IsAdult(QStringView rating) {
  static constexpr char16_t kAdult[] = u"adult";
  if (rating.size() != 5)
    return false;
  for (int i = 0; i < 5; ++i) {
    const char16_t c = rating[i].unicode();
    if (c >= 128) // a letter outside ASCII that may fold to one of these
      return rating.compare(QStringView(kAdult, 5), Qt::CaseInsensitive) == 0;
    // OR-ing 0x20 lowers an ASCII capital: 'A' (0x41) becomes 'a' (0x61), so "ADULT" and "Adult"
    // both match. Any non-ASCII character has already fallen back to the general case-insensitive
    // compare.
    if ((c | 0x20) != kAdult[i])
      return false;
  }
  return true;
}

bool AsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool AsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

} // namespace

QList<TCategoryRecord> ParseCategoryFeed(const QString &body) {
  QList<TCategoryRecord> records;
  ForEachLine(body, [&records](QStringView line) {
    // Only the first "|" splits: "3|Music|Live" gives id 3 and the name "Music|Live". A
    // non-numeric id becomes 0.
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
      return;
    records.append({NumberOr0(line.left(bar)), line.mid(bar + 1).toString()});
  });
  return records;
}

void ScanRoomFeed(QStringView body, const std::function<void(const TRoomRecordView &room)> &each) {
  ForEachLine(body, [&each](QStringView line) {
    // Cut at every "|"; only the first seven fields count, and a line
    // without a "|" has only one.
    constexpr int kKept = 7;
    QStringView f[kKept];
    int count = 0;
    const QChar *field = line.begin();
    for (const QChar *c = line.begin(); c != line.end(); ++c) {
      if (*c != u'|')
        continue;
      if (count < kKept)
        f[count++] = QStringView(field, c);
      field = c + 1;
    }
    if (count < kKept)
      f[count++] = QStringView(field, line.end());
    // Six fields are the minimum: "Lobby|12|0|2|1|5" passes with adult false. Fields past the
    // seventh were never stored.
    if (count < 6)
      return;
    TRoomRecordView room;
    room.name = f[0];
    room.members = NumberOr0(f[1]);
    // Any text that reads as the number 1 counts, so "01" is private too. Official below needs
    // exactly "1".
    room.isPrivate = NumberOr0(f[2]) == 1;
    room.level = f[3];
    room.levelNumber = NumberOr0(f[3]);
    room.official = f[4].size() == 1 && f[4][0] == u'1';
    room.category = NumberOr0(f[5]);
    room.adult = count > 6 && IsAdult(f[6]);
    each(room);
  });
}

QList<TRoomRecord> ParseRoomFeed(const QString &body) {
  QList<TRoomRecord> records;
  ScanRoomFeed(body, [&records](const TRoomRecordView &room) {
    records.append({room.name.toString(), room.members, room.isPrivate, FieldText(room.level),
                    room.official, room.category, room.adult});
  });
  return records;
}

bool ValidRoomText(const QString &text) {
  if (text.isEmpty() || text.size() > kMaxRoomTextLength)
    return false;
  // The first character must be an ASCII letter and the last a letter or digit: "9 Lives" and
  // "Room-" fail, while "Room 9" passes.
  if (!AsciiLetter(text.front()) || !(AsciiLetter(text.back()) || AsciiDigit(text.back())))
    return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!(c == u' ' || c == u'-' || AsciiDigit(c) || AsciiLetter(c)))
      return false;
    // No doubled blank or hyphen (an apostrophe never gets this far).
    if (i > 0 && (c == u' ' || c == u'-') && text[i - 1] == c)
      return false;
  }
  return true;
}

std::optional<QString> CreateRoomFault(const QString &name, const QString &topic) {
  // Checks run in this order and the first failing one is reported, so a 150-character name is
  // "too long" even if it also holds invalid characters. An empty topic is allowed; an empty name
  // is not.
  if (name.isEmpty())
    return QStringLiteral("Blank room name not allowed");
  if (name.size() > kMaxRoomTextLength)
    return QStringLiteral("Room name too long");
  if (!ValidRoomText(name))
    return QStringLiteral("Room name contains invalid characters");
  if (!topic.isEmpty() && topic.size() > kMaxRoomTextLength)
    return QStringLiteral("Topic too long");
  if (!topic.isEmpty() && !ValidRoomText(topic))
    return QStringLiteral("Topic contains invalid characters");
  return std::nullopt;
}

QString RoomNameOfRow(const QString &rowText) {
  const qsizetype bracket = rowText.lastIndexOf(u'[');
  if (bracket < 0)
    return rowText;
  // Cuts one character before the last "[": "Lobby [12]" gives "Lobby". A "[" at the very start
  // gives an empty name rather than a negative length.
  return rowText.left(std::max<qsizetype>(0, bracket - 1));
}

// ---- the fetcher

TRoomListing::TRoomListing(THttpClient &http, TClock &clock) : http_(http) {
  // The watchdog disables itself first, so Finished, which reads Enabled(), sees the reply as
  // late.
  tiWatchdog = clock.CreateTimer(kTimeoutSeconds * 1000, [this] {
    tiWatchdog->SetEnabled(false);
    if (request_)
      request_->Abort(); // reports a failure
  });
}

TRoomListing::~TRoomListing() = default;

void TRoomListing::Get(const QString &path) {
  path_ = path;
  // The watchdog is restarted before the new request exists. Assigning request_ releases any
  // previous request object.
  tiWatchdog->Restart();
  request_ = http_.Get(QStringLiteral("http://") + host + path);
  request_->SetSizeLimit(kMaxBodyBytes);
  request_->OnFinished = [this](bool success) { Finished(success); };
}

void TRoomListing::Finished(bool success) {
  // Read before disabling. False means the watchdog fired first, so even a successful reply then
  // counts as a failure.
  const bool inTime = tiWatchdog->Enabled();
  tiWatchdog->SetEnabled(false);
  // Moved rather than reset, because this handler runs from the request's own completion and the
  // object must outlive the call. It is released when the next request finishes.
  finished_ = std::move(request_);
  const QByteArray body = finished_->Body();
  // The size is checked again here, alongside the limit set on the request.
  if (success && inTime && !body.isEmpty() && body.size() <= kMaxBodyBytes) {
    if (OnData)
      OnData(*this, FromWire(body));
  } else if (OnFailure) {
    OnFailure(*this);
  }
}
