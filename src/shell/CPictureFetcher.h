#pragma once
// Display-picture downloads (the TAvGet role): one download at a time on the
// user-interface thread's event loop through the HTTP adapter, aborted after a
// time-out or as soon as the answer passes the size limit, into a file of the
// program's private temporary folder. A picture is decoded only after the
// file's size and the picture's dimensions were checked.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class THttpClient;
class THttpRequest;
class TClock;
class TTimer;

// The program's private temporary folder: created on first use with
// owner-only permissions, removed with everything in it at exit (or by
// RemovePrivateTempFolder, which the shell's exit path calls).
QString PrivateTempFolder();
void RemovePrivateTempFolder();

// Files larger than this are not taken as pictures.
inline constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;
// Neither side of a picture may exceed this before it is decoded.
inline constexpr int kMaxPictureSide = 4096;

// Reads a PNG file into a picture scaled to fit the box with its aspect ratio
// kept (the longer side fills the box; smaller pictures are scaled up too).
// A missing, oversized or undecodable file gives a null picture.
QImage LoadPictureFitted(const QString &path, const QSize &box);

// Whether a downloaded file is a real answer: the network answers some failed
// look-ups with status 200 and an error page.
bool LooksLikeErrorPage(const QString &path);

class TPictureFetcher {
public:
  static constexpr int kTimeoutMs = 8000; // tiDispPics

  // done(success, path): the file is in place on success and deleted otherwise.
  using TDone = std::function<void(bool success, const QString &path)>;

  TPictureFetcher(THttpClient &http, TClock &clock);
  ~TPictureFetcher();

  // Starts a download of url (http or https only) into fileName in the private
  // folder, abandoning the one in progress without reporting it. Returns false
  // (and reports nothing) when the address cannot be fetched.
  bool Download(const QString &url, const QString &fileName, TDone done);
  bool Busy() const { return current_ != nullptr; }
  // The status of the last finished download's answer: 0 when it ended without
  // a complete one (no connection, time-out, more than the size limit).
  int LastAnswerStatus() const { return lastStatus_; }
  // Abandons the download in progress without reporting it.
  void Cancel();

private:
  void Finished(bool success);
  // Abandons the download and reports failure.
  void TimedOut();

  THttpClient &http_;
  std::unique_ptr<TTimer> timeout_;
  std::unique_ptr<THttpRequest> current_;
  std::unique_ptr<THttpRequest> retired_; // finished; freed outside its own callback
  QString path_;
  TDone done_;
  int lastStatus_ = 0;
};
