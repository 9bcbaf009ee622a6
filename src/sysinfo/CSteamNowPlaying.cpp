/*
 * Reads the game a Steam user is playing from their public profile page, without blocking the
 * caller. Text starts a GET for base + "/id/" + user ID when no fetch is running and returns what
 * the last finished fetch parsed. Finished stores the parsed text and keeps the finished request
 * in retired_ until the next fetch starts. A timer aborts a fetch that runs past kTimeoutMs.
 * Switching to another user ID drops the running request and the old text.
 */
#include "sysinfo/CSteamNowPlaying.h"

#include "common/UText.h"
#include "platform/CClock.h"
#include "platform/CHttpClient.h"
#include "sysinfo/UMediaTexts.h"

namespace {

// The text of a line after word, after the next ">", up to "</div>".
QString TextAfter(const QString &line, const QString &word) {
  // Callers pass only lines that contain word, so at is always found here.
  const qsizetype at = line.indexOf(word, 0, Qt::CaseInsensitive);
  const qsizetype open = line.indexOf(u'>', at + word.size());
  if (open < 0)
    return {};
  const qsizetype close = line.indexOf(QLatin1String("</div>"), open + 1, Qt::CaseInsensitive);
  // Without "</div>" the rest of the line is taken. Example: `<div
  // class="profile_in_game_name">Chess</div>` gives "Chess".
  return line.mid(open + 1, close < 0 ? -1 : close - open - 1);
}

} // namespace

QString ParseSteamProfile(const QString &page) {
  if (page.isEmpty() || page.contains(QLatin1String("Currently Offline"), Qt::CaseInsensitive))
    return {};
  const QString name = QStringLiteral("profile_in_game_name");
  const QString header = QStringLiteral("profile_in_game_header");
  QString text;
  for (const QString &line : page.split(u'\n')) {
    // Matching lines are joined in page order. A header's text gets a trailing space, and the
    // name's text is added as it is.
    if (line.contains(name, Qt::CaseInsensitive))
      text += TextAfter(line, name);
    else if (line.contains(header, Qt::CaseInsensitive))
      text += TextAfter(line, header) + u' ';
  }
  // A result that still holds markup or the online notice, or that runs over 200 characters, is
  // taken as unreadable and gives empty text.
  if (text.contains(QLatin1String("currently online"), Qt::CaseInsensitive) ||
      text.contains(u'<') || text.contains(u'>') || text.size() > 200)
    return {};
  return CleanOutsideText(text);
}

TSteamNowPlaying::TSteamNowPlaying(THttpClient &http, TClock &clock)
    : http_(http), clock_(clock), timeout_(clock.CreateTimer(kTimeoutMs, [this] {
        timeout_->SetEnabled(false);
        if (request_)
          request_->Abort();
      })) {}

TSteamNowPlaying::~TSteamNowPlaying() {
  // The callback is cleared so that a request finishing after destruction does not call into a
  // freed object.
  if (request_)
    request_->OnFinished = nullptr;
}

QString TSteamNowPlaying::Text(const QString &userID) {
  if (userID != userID_) {
    // Another account: what the old one played no longer counts.
    userID_ = userID;
    text_.clear();
    if (request_) {
      // The old request is detached before it is freed, so its result can never overwrite the new
      // user's text.
      request_->OnFinished = nullptr;
      request_.reset();
    }
    timeout_->SetEnabled(false);
  }
  if (userID_.isEmpty())
    return {};
  if (!request_) {
    QString base = base_;
    while (base.endsWith(u'/'))
      base.chop(1);
    // The previous request is freed only now, well after its own callback has returned.
    retired_.reset();
    request_ = http_.Get(base + QStringLiteral("/id/") + UrlEncode(userID_));
    request_->SetSizeLimit(kPageLimit);
    request_->OnFinished = [this](bool success) { Finished(success); };
    timeout_->SetEnabled(true);
  }
  return text_;
}

void TSteamNowPlaying::Finished(bool success) {
  timeout_->SetEnabled(false);
  request_->OnFinished = nullptr;
  // The request is still reporting: it is freed with the next one.
  retired_ = std::move(request_);
  // A failed or aborted fetch clears the text and does not keep the old game.
  text_ = success ? ParseSteamProfile(QString::fromUtf8(retired_->Body())) : QString();
}
