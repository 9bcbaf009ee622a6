#include "rooms/CRoomListing.h"

#include "common/UText.h"
#include "platform/CClock.h"
#include "platform/CHttpClient.h"

namespace {

// A decimal number; anything else counts as 0.
int NumberOr0(QStringView text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

template <typename Each> void ForEachLine(const QString &body, Each each) {
  for (QStringView line : QStringView(body).split(u'\n')) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (line.contains(u'|'))
      each(line);
  }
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
    const qsizetype bar = line.indexOf(u'|');
    records.append({NumberOr0(line.left(bar)), line.mid(bar + 1).toString()});
  });
  return records;
}

QList<TRoomRecord> ParseRoomFeed(const QString &body) {
  QList<TRoomRecord> records;
  ForEachLine(body, [&records](QStringView line) {
    const QList<QStringView> f = line.split(u'|');
    if (f.size() < 6)
      return;
    TRoomRecord room;
    room.name = f[0].toString();
    room.members = NumberOr0(f[1]);
    room.isPrivate = NumberOr0(f[2]) == 1;
    room.level = f[3].toString();
    room.official = f[4] == u"1";
    room.category = NumberOr0(f[5]);
    room.adult = f.size() > 6 && f[6].compare(u"adult", Qt::CaseInsensitive) == 0;
    records.append(std::move(room));
  });
  return records;
}

bool ValidRoomText(const QString &text) {
  if (text.isEmpty() || text.size() > kMaxRoomTextLength)
    return false;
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
  return rowText.left(std::max<qsizetype>(0, bracket - 1));
}

// ---- the fetcher

TRoomListing::TRoomListing(THttpClient &http, TClock &clock) : http_(http) {
  tiWatchdog = clock.CreateTimer(kTimeoutSeconds * 1000, [this] {
    tiWatchdog->SetEnabled(false);
    if (request_)
      request_->Abort(); // reports a failure
  });
}

TRoomListing::~TRoomListing() = default;

void TRoomListing::Get(const QString &path) {
  path_ = path;
  tiWatchdog->Restart();
  request_ = http_.Get(QStringLiteral("http://") + host + path);
  request_->SetSizeLimit(kMaxBodyBytes);
  request_->OnFinished = [this](bool success) { Finished(success); };
}

void TRoomListing::Finished(bool success) {
  const bool inTime = tiWatchdog->Enabled();
  tiWatchdog->SetEnabled(false);
  finished_ = std::move(request_);
  const QByteArray body = finished_->Body();
  if (success && inTime && !body.isEmpty() && body.size() <= kMaxBodyBytes) {
    if (OnData)
      OnData(*this, FromWire(body));
  } else if (OnFailure) {
    OnFailure(*this);
  }
}
