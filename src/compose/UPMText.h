#pragma once
// The texts of private messages: the plain copy the filters read, the tattoo
// in front of a body, the filters, the body's encoding on the wire (UTF-8
// inside the 8-bit text) and the cutting of a long message into pieces.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TSmileys;

// A tattoo: a "<font face=" tag holding "tattoo>", up to and including the
// next "</font> ". TakeLeadingTattoo takes one that opens the text.
std::optional<QString> TakeLeadingTattoo(QString &text);

// The text without a tattoo, colour escapes, font, fade, alt and colour tags
// and the simple style and colour-word tags. A text longer than 600
// characters is cut to its first 500 before the tags go.
QString PlainCopy(const QString &text);

// Smiley codes in a text, matched greedily, longest first, from the left.
int CountSmileys(const QString &text, const TSmileys &smileys);

// The incoming filters of a plain copy.
enum class TPMFilterVerdict { Pass, TooManySmileys, Blank };
inline constexpr int kMaxSmileysPerMessage = 5; // six or more are refused
TPMFilterVerdict FilterPlainCopy(const QString &plain, const TSmileys &smileys);

// A body as it goes on the wire: its UTF-8 bytes, one character per byte.
QString EncodeBody(const QString &body);
// A body from the wire: valid UTF-8 sequences decode; every other byte is
// read as Windows-1252, except a lone byte 80, which becomes "<e>" (the
// markup's euro sign). Bytes inside a UTF-8 character are never touched.
QString DecodeBody(const QString &wireText);

// Length of a text on the wire once its body is UTF-8 encoded.
int WireLength(const QString &text);

// A long text cut into pieces of at most room bytes of UTF-8, each ending
// just after its last blank when it holds one (else cut hard, but never inside
// a character). At most maxPieces; what does not fit stays in rest.
struct TPieces {
  QStringList pieces;
  QString rest;
};
inline constexpr int kMaxPieces = 6;
TPieces SplitIntoPieces(const QString &text, int room, int maxPieces = kMaxPieces);

// The room for the body in a message of at most 500 bytes after the header
// and the prefix; never below kMinPieceRoom, so a long header still leaves
// room for text.
inline constexpr int kMessageLimit = 500;
inline constexpr int kMinPieceRoom = 100;
int PieceRoom(int headerAndPrefixLength);

// The incoming burst filter: at most two live messages within 500 ms of each
// other are shown; later ones in the same burst are dropped, and after a drop
// the count stays at one.
class TBurstFilter {
public:
  static constexpr int kWindowMs = 500;
  // Returns false when the message is to be dropped.
  bool Admit(std::int64_t tick);
  int Count() const { return count_; }

private:
  std::optional<std::int64_t> last_;
  int count_ = 0;
};

// Text copied from a conversation's view: every line that starts with "["
// loses its time stamp, up to and including the first "] ".
QString WithoutTimeStamps(const QString &text);

// "/th " and a number: the call threshold, held to 1..6; not a number gives 1.
int ThresholdFromCommand(const QString &text);
