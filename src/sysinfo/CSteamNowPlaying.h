#pragma once
// The game a user plays on Steam, read from the public profile page of the
// community site. The user ID goes only to that site (a setting). The page
// is fetched in the background, with a time-out and a size limit; the text
// is the one the last finished fetch gave, so asking never blocks.

#include <QString>

#include <memory>

class TClock;
class THttpClient;
class THttpRequest;
class TTimer;

// The game text of a profile page: empty for an offline or empty page, or
// when the result holds "currently online", "<" or ">", or is longer than 200.
QString ParseSteamProfile(const QString &page);

class TSteamNowPlaying {
public:
  static constexpr int kTimeoutMs = 15000;
  static constexpr qint64 kPageLimit = 512 * 1024;

  TSteamNowPlaying(THttpClient &http, TClock &clock);
  ~TSteamNowPlaying();

  // The community site's base address ("https://steamcommunity.com").
  void SetCommunityBase(const QString &base) { base_ = base; }

  // The text of the last finished fetch; starts a new fetch unless one runs.
  // Empty user ID: empty, and nothing is fetched.
  QString Text(const QString &userID);
  // Whether a fetch is under way.
  bool Fetching() const { return bool(request_); }

private:
  void Finished(bool success);

  THttpClient &http_;
  TClock &clock_;
  QString base_ = QStringLiteral("https://steamcommunity.com");
  QString userID_;
  QString text_;
  std::unique_ptr<THttpRequest> request_;
  std::unique_ptr<THttpRequest> retired_;
  std::unique_ptr<TTimer> timeout_;
};
