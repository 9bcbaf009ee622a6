#pragma once
// TMarroFileClient: one side of a file transfer through the file server.
//
// Both ends sign in with FileHello. The receiver, once signed in, sends
// FileStart and from then on its connection carries the file's raw bytes
// only; it acknowledges every 102400 bytes with FileAck and ends with
// FileDone. The sender, on FileGo, writes the file raw in blocks of 102400
// bytes, one block per FileNext, and counts the transfer complete only when
// the server ends it with FileEnded after every byte went out.
//
// A received file is written under a temporary name beside the target and put
// in its place only once every byte is in; an abort, a failed write or a
// connection that ends early removes it and leaves an old file untouched. Bytes
// beyond the announced size are never written.

#include "platform/CSocket.h"
#include "protocol/USideFrame.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

inline constexpr QByteArrayView kFileServerMarker = "MVV3P2";
inline constexpr std::int64_t kFileBlockSize = 102400;

namespace FileMsg {
// Client to server.
inline constexpr std::uint8_t Hello = 0x10, Start = 0x11, Abort = 0x12, Ack = 0x18, Done = 0x19;
// Server to client.
inline constexpr std::uint8_t LoggedIn = 0x10, Go = 0x11, Ended = 0x12, Data = 0x13, Error = 0x14,
                              WrongPassword = 0x15, LoggedInElsewhere = 0x16, Next = 0x18;
} // namespace FileMsg

enum class TFileDirection { Receiving, Sending };

struct TFileTransferSetup {
  QString userName;
  QString password;
  TFileDirection direction = TFileDirection::Receiving;
  QString partner;
  QString path; // the source when sending, the target when receiving
  std::int64_t size = 0;
  QString host;
  QString port;
};

class TMarroFileClient {
public:
  using TSocketFactory = std::function<std::unique_ptr<TClientSocket>()>;
  explicit TMarroFileClient(TSocketFactory createSocket, std::uint8_t mask = kDefaultSideMask);
  ~TMarroFileClient();
  TMarroFileClient(const TMarroFileClient &) = delete;
  TMarroFileClient &operator=(const TMarroFileClient &) = delete;

  void Connect(const TFileTransferSetup &setup);
  // Receiver: opens the temporary file, leaves framing and sends FileStart.
  // An empty file completes at once.
  void StartReceiving(const QString &partner);
  // Sender: opens the source and sends the first block.
  void StartSending();
  // Ends the transfer on purpose: the partial file is removed; FileAbort is
  // sent while the connection still carries frames the server reads.
  void Cancel();
  // Stops and closes the connection.
  void Stop();

  TFileDirection Direction() const { return setup_.direction; }
  const QString &Partner() const { return setup_.partner; }
  std::int64_t BytesDone() const { return done_; }
  bool Aborted() const { return aborted_; }

  std::function<void()> OnFileConnect;
  std::function<void()> OnFileDisconnect;
  std::function<void()> OnFileLoggedIn;
  std::function<void()> OnFileWrongPassword;
  std::function<void()> OnFileLoggedInElsewhere;
  // A server FileError (true) or a local open, write or rename failure (false).
  std::function<void(bool fromServer)> OnFileError;
  std::function<void(const QString &text)> OnFileGo;
  std::function<void()> OnFileAborted;
  std::function<void(std::int64_t size, std::int64_t done)> OnReceiveProgress;
  std::function<void(std::int64_t size, std::int64_t done)> OnSendProgress;
  std::function<void()> OnReceiveComplete;
  std::function<void()> OnSendComplete;

private:
  void HandleConnected(int error);
  void HandleData();
  void HandleClosed();
  void Dispatch(const TSideFrame &frame);
  void Send(std::uint8_t type, QByteArrayView payload = {});
  void SendBlock();
  void WriteData(QByteArrayView bytes, bool framed);
  void FinishReceiving();
  void Fail();
  void ReleaseWriter();

  TSocketFactory createSocket_;
  std::uint8_t mask_;
  std::unique_ptr<TClientSocket> socket_;
  TFileTransferSetup setup_;
  TSideFrameBuffer buffer_;
  bool raw_ = false;
  bool stopped_ = false;
  bool aborted_ = false;
  bool allSent_ = false;
  bool finished_ = false;
  std::int64_t done_ = 0;
  std::int64_t sinceAck_ = 0;
  std::unique_ptr<QSaveFile> writer_;
  std::unique_ptr<QFile> reader_;
};
