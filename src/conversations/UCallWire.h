#pragma once
// The direct call's wire: the link's frame marker and message types, the
// audio packet, the quality codes and their rates, the level sent with audio,
// the speed test's result, the call port and the elapsed time text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr QByteArrayView kCallMarker = "MCP431";

namespace CallMsg {
inline constexpr std::uint8_t Audio = 0x20, SpeedTest = 0x22, SpeedFill = 0x23, SpeedEnd = 0x24,
                              SpeedReverse = 0x25, SpeedGo = 0x26, Ping = 0x28, Pong = 0x29,
                              Rate = 0x30, TalkOff = 0x31;
} // namespace CallMsg

// "3" and "2" as they are, any other code "1".
QString NormalQualityCode(const QString &code);
// Quality codes: "3" 16000 samples per second, "2" 8000, anything else 6000.
int QualityRate(const QString &code);
// The code a round trip calls for: "3" below 280 ms, "2" below 500, else "1".
QString QualityForPing(std::int64_t milliseconds);
// hh:mm:ss, each part two digits.
QString CallElapsedText(std::int64_t seconds);
// The level sent with audio from the capture device's reading (root mean
// square on the 0..32767 scale): the logarithmic value halved, plus 30 below
// 60, held to 1..99.
int CallLevel(double rms);
// The call port of this run: the CallPort setting when ports are static (34213
// when it is not a number), else `random` (32000 to 33999); one above the
// file-transfer port when it would be the same.
std::uint16_t ChooseCallPort(bool staticPorts, const QString &callPort, const QString &ftPort,
                             int random);

// An audio packet: the decimal length of the audio, ".", the quality code, the
// level, the byte C0 and the audio.
QByteArray BuildAudioPacket(QByteArrayView audio, const QString &code, int level);
struct TAudioPacket {
  QString code;
  int level = 0;
  QByteArray audio;
};
// Nothing when the packet has no C0, or its length is given, not 0 and not
// the audio's (a length that is not a number counts as 1).
std::optional<TAudioPacket> ParseAudioPacket(QByteArrayView payload);

// The speed test's result line about `name` at `kilobytesPerSecond`, and the
// quality code it sends back: "3" above 35 KB/s, "2" above 14, else "1".
QString SpeedTestLine(const QString &name, double kilobytesPerSecond);
QString SpeedTestCode(double kilobytesPerSecond);
