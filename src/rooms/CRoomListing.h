#pragma once
// The room directory's feeds: the fetcher of one feed (TRoomListing), the
// records of the category and room feeds, the room record kept for the list
// views (TRoomCont), and the rule that room names and topics follow.
//
// Category feed: one "id|name" per line. Room feed: one
// "name|members|private|level|official|category[|rating]" per line. Lines
// without "|", and room lines with fewer than six fields, are skipped.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class THttpClient;
class THttpRequest;
class TClock;
class TTimer;

struct TCategoryRecord {
  int id = 0;
  QString name;
};

struct TRoomRecord {
  QString name;
  int members = 0;
  bool isPrivate = false;
  QString level;
  bool official = false;
  int category = 0;
  bool adult = false;
};

QList<TCategoryRecord> ParseCategoryFeed(const QString &body);
QList<TRoomRecord> ParseRoomFeed(const QString &body);

// A room record whose texts are views into the feed's body.
struct TRoomRecordView {
  QStringView name;
  int members = 0;
  bool isPrivate = false;
  QStringView level;
  int levelNumber = 0; // the level as a number (0 when it is none)
  bool official = false;
  int category = 0;
  bool adult = false;
};
// The room feed a record at a time, without copying any text.
void ScanRoomFeed(QStringView body, const std::function<void(const TRoomRecordView &room)> &each);

// The record of a room the list views draw from (the first one seen wins).
// Its texts are views into the feed body it came from, which the directory
// keeps as long as the record.
struct TRoomCont {
  std::uint8_t isPrivate = 0;
  QStringView level;
  QStringView name;
  int members = 0;
};

// Names and topics of new rooms: blanks, "-", digits and ASCII letters only;
// no two blanks, hyphens or apostrophes in a row; an ASCII letter first, an
// ASCII letter or digit last; at most 100 characters.
inline constexpr int kMaxRoomTextLength = 100;
bool ValidRoomText(const QString &text);
// The first fault of a new room's name and topic, as the creation dialog
// reports it; nothing when both are fine.
std::optional<QString> CreateRoomFault(const QString &name, const QString &topic);

// The room name that a row of the room lists stands for: a text with "["
// loses everything from the character before the last "[".
QString RoomNameOfRow(const QString &rowText);

// One feed: a GET to "http://" + host + path, given up after the time-out.
// The body is read as Windows-1252 and capped; an empty body, an HTTP error,
// a body past the cap or the time-out is a failure.
class TRoomListing {
public:
  static constexpr int kTimeoutSeconds = 4;
  static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

  TRoomListing(THttpClient &http, TClock &clock);
  ~TRoomListing();

  QString host;
  int categoryId = 0;

  // Starts the request (one in progress is dropped without a report).
  void Get(const QString &path);
  bool Running() const { return bool(request_); }
  const QString &Path() const { return path_; }

  std::function<void(TRoomListing &listing, const QString &body)> OnData;
  std::function<void(TRoomListing &listing)> OnFailure;

  std::unique_ptr<TTimer> tiWatchdog;

private:
  void Finished(bool success);

  THttpClient &http_;
  QString path_;
  std::unique_ptr<THttpRequest> request_;
  // A finished request, kept until the next one finishes: its own
  // completion handler may still be running.
  std::unique_ptr<THttpRequest> finished_;
};
