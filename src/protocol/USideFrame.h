#pragma once
// Frames of the side channels (file server, and later voice and cams): a
// six-byte marker, a two-byte big-endian payload length, a type byte and the
// payload, every payload byte combined with a one-byte mask by exclusive or.
// A list payload is 8-bit text fields joined by the bytes C0 80.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

inline constexpr qsizetype kSideMarkerSize = 6;
inline constexpr qsizetype kSideHeaderSize = 9;
inline constexpr qsizetype kMaxSidePayload = 65535;
// The banner a side-channel server (or a call's peer) may greet with; a chunk
// that holds it carries no frame.
inline constexpr QByteArrayView kSideServerBanner = "Welcome to ICS";
// The payload mask both ends use unless a setting says otherwise.
inline constexpr std::uint8_t kDefaultSideMask = 0xA5;

// Scrambles (or unscrambles: the same operation) a payload with the mask.
QByteArray MaskPayload(QByteArrayView payload, std::uint8_t mask);

// Builds one frame; nothing when the marker is not six bytes or the payload
// does not fit the two-byte length.
std::optional<QByteArray> BuildSideFrame(QByteArrayView marker, std::uint8_t type,
                                         QByteArrayView plainPayload, std::uint8_t mask);

class TClientSocket;

// Sends one frame on the socket; the bytes sent (0 when it cannot be built).
qsizetype SendSideFrame(TClientSocket &socket, QByteArrayView marker, std::uint8_t type,
                        QByteArrayView plainPayload, std::uint8_t mask);

struct TSideFrame {
  std::uint8_t type = 0;
  QByteArray payload; // unscrambled
};

// The field list of an unscrambled list payload (empty for no line).
QStringList SideFrameLines(QByteArrayView payload);

// The receive buffer of one side-channel connection. Bytes before a marker are
// dropped (all but the last five, where a marker may start), so it never holds
// more than one largest frame plus one chunk.
class TSideFrameBuffer {
public:
  TSideFrameBuffer(QByteArrayView marker, std::uint8_t mask);
  void AppendReceived(QByteArrayView chunk);
  std::optional<TSideFrame> ExtractFrame();
  // A chunk from the connection: one that holds the banner is dropped
  // (false). Otherwise it is buffered and each whole frame is handed to
  // dispatch while more() holds, asked before each frame: a handler may end
  // the connection or leave framing, and what is buffered is not read on.
  bool Receive(QByteArrayView chunk, const std::function<bool()> &more,
               const std::function<void(const TSideFrame &)> &dispatch);
  void Clear();
  qsizetype Size() const { return data_.size(); }
  // Takes out everything still buffered (for a connection that leaves framing).
  QByteArray TakeAll();

private:
  void DropBeforeMarker();

  QByteArray marker_;
  std::uint8_t mask_;
  QByteArray data_;
};
