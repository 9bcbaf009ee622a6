#pragma once
// The release check and the download of new releases.
//
// The check reads "/downloads/KVCurVer.dat" of the update host: the first
// line the latest release number, the second its date, an optional third
// line a flag. Only a release above this program's own is offered; a check
// the user asked for also says when the program is current. Errors of the
// check are silent.
//
// A download is written into the user's download folder under a temporary
// name and renamed when complete. It is never run nor made executable: the
// user installs it.

#include "settings/UHostPort.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class TClock;
class THttpClient;
class THttpRequest;
class TTimer;

// This program's release number.
inline constexpr int kOwnRelease = 132;

struct TReleaseInfo {
  int number = 0;
  QString date;
  bool flag = false;
};

// Nothing for a file larger than 4 KiB, with fewer than two lines, whose
// first line is not a plain decimal number above 0, or too large a number.
std::optional<TReleaseInfo> ParseVersionFile(const QByteArray &data);

// "512 bytes", "1.5 KB", "1024.99 KB", "1.00 MB": up to 1024 bytes in bytes,
// then kilobytes below 1025, then megabytes, cut (not rounded) to two decimals.
QString DownloadSizeText(qint64 bytes, const QString &bytesWord = QStringLiteral("bytes"));

// The name of release number's package on the update host and on disk.
QString ReleaseFileName(int number);
// The user's download folder (created when missing).
QString DownloadFolder();

// "http://" + host + "/downloads/" + file name: on the update host, or on
// the web site for a download by hand.
QString DownloadsAddress(const THostPort &host, const QString &fileName);
// The update window's text: own release, latest release and its date, and
// what to do, in the chosen language.
QString UpdateWindowText(const TReleaseInfo &release);

// An address a page asked to open (a leading "about:" dropped), when it is an
// http or https address with a host; nothing otherwise.
std::optional<QUrl> WebAddressToOpen(QString address);
// A help topic's forum page; nothing unless the topic number is digits.
std::optional<QUrl> HelpTopicAddress(const THostPort &webServer, const QString &topic);

// What the news page asks through its console.
struct TNewsPageRequest {
  bool scrollToEnd = false;
  std::optional<QUrl> open;
};
TNewsPageRequest ParseNewsConsoleMessage(const QString &message);

class TUpdateCheck {
public:
  static constexpr int kTimeoutMs = 15000;
  static constexpr qint64 kMaxVersionFileBytes = 4096;

  TUpdateCheck(THttpClient &http, TClock &clock);
  ~TUpdateCheck();

  void SetHost(const THostPort &host) { host_ = host; }
  const THostPort &Host() const { return host_; }
  // Fetches the version file. reportCurrent: tell also when nothing is newer.
  // A check while one runs only adds its report flag to it.
  void Check(bool reportCurrent);
  // The check at start-up runs only with the preference on, and says
  // nothing when the program is current.
  void CheckAtStart(bool preferenceOn) {
    if (preferenceOn)
      Check(false);
  }
  bool Checking() const { return bool(request_); }

  std::function<void(const TReleaseInfo &release)> OnNewRelease;
  std::function<void()> OnCurrent;

private:
  void Finished(bool success);

  THttpClient &http_;
  THostPort host_;
  bool reportCurrent_ = false;
  std::unique_ptr<THttpRequest> request_;
  std::unique_ptr<THttpRequest> retired_;
  std::unique_ptr<TTimer> timeout_;
};

// TMarroDownload: one download at a time with its length, progress, the end
// and cancel. Starting again starts from zero.
class TMarroDownload {
public:
  explicit TMarroDownload(THttpClient &http);
  ~TMarroDownload();

  void Download(const QString &url, const QString &filePath);
  // Stops the download; nothing more is reported of it.
  void Cancel();
  bool Running() const { return bool(request_); }
  qint64 Received() const { return received_; }
  qint64 ContentLength() const { return length_; }

  std::function<void(qint64 length)> OnContentLength;
  std::function<void(qint64 received)> OnProgress;
  // The file is complete under its name.
  std::function<void()> OnDone;
  std::function<void()> OnNotFound;
  // Any other failure (network, an answer other than 2xx or 404, the disk):
  // nothing is left under the name.
  std::function<void()> OnFailed;

private:
  void Finished(bool success);

  THttpClient &http_;
  std::unique_ptr<THttpRequest> request_;
  std::unique_ptr<THttpRequest> retired_;
  qint64 received_ = 0;
  qint64 length_ = -1;
  bool notFound_ = false;
};
