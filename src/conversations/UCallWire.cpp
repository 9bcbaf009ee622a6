/*
 * Turns call quality, timing, port and audio data into the values and bytes the direct call sends
 * and shows. The quality code ties the pieces together: a ping time or a speed test picks "3", "2"
 * or "1", QualityRate turns it into a sample rate, and BuildAudioPacket carries its first
 * character with each audio chunk for ParseAudioPacket to read back.
 */
#include "conversations/UCallWire.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kPacketSeparator = '\xC0';

} // namespace

QString NormalQualityCode(const QString &code) {
  if (code == u"3" || code == u"2")
    return code;
  return QStringLiteral("1");
}

int QualityRate(const QString &code) {
  if (code == u"3")
    return 16000;
  if (code == u"2")
    return 8000;
  return 6000;
}

QString QualityForPing(std::int64_t milliseconds) {
  if (milliseconds < 280)
    return QStringLiteral("3");
  if (milliseconds < 500)
    return QStringLiteral("2");
  return QStringLiteral("1");
}

QString CallElapsedText(std::int64_t seconds) {
  // Negative seconds show as 00:00:00; 3725 seconds gives 01:02:05. Hours are not capped, so 100
  // hours shows three digits.
  const std::int64_t s = std::max<std::int64_t>(0, seconds);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar(u'0'))
      .arg((s / 60) % 60, 2, 10, QChar(u'0'))
      .arg(s % 60, 2, 10, QChar(u'0'));
}

// Worked values: rms 3200 gives 100*log10(100) = 200, halved 100, held to 99; rms 320 gives 100,
// halved 50, plus 30 is 80; below 32 the value stays 0 and the level is 30; above 32767 it is 300,
// so 99.
int CallLevel(double rms) {
  int value = 0;
  if (rms > 32767)
    value = 300;
  else if (rms >= 32)
    value = int(std::lround(100 * std::log10(rms / 32)));
  int level = value / 2;
  if (level < 60)
    level += 30;
  return std::clamp(level, 1, 99);
}

std::uint16_t ChooseCallPort(bool staticPorts, const QString &callPort, const QString &ftPort,
                             int random) {
  int port = random;
  if (staticPorts) {
    bool ok = false;
    port = callPort.trimmed().toInt(&ok);
    if (!ok)
      port = 34213;
  }
  bool ftOk = false;
  // The bump only happens when the file-transfer port parses as a number.
  if (port == ftPort.trimmed().toInt(&ftOk) && ftOk)
    ++port;
  // Catches the bump past 65535: a port of 65535 against a file-transfer port of 65535 becomes
  // 65536 and falls back to 34213.
  if (port < 1 || port > 65535)
    port = 34213;
  return static_cast<std::uint16_t>(port);
}

QByteArray BuildAudioPacket(QByteArrayView audio, const QString &code, int level) {
  // For 320 bytes of audio, code "3" and level 45 the head is "320.345", then the byte C0 and the
  // audio.
  QByteArray packet = QByteArray::number(audio.size());
  packet += '.';
  packet += code.left(1).toLatin1();
  packet += QByteArray::number(level);
  packet += kPacketSeparator;
  packet.append(audio.data(), audio.size());
  return packet;
}

std::optional<TAudioPacket> ParseAudioPacket(QByteArrayView payload) {
  // The first C0 ends the head, so C0 bytes inside the audio stay audio.
  const qsizetype separator = payload.indexOf(kPacketSeparator);
  if (separator < 0)
    return std::nullopt;
  const QByteArrayView head = payload.first(separator);
  TAudioPacket packet;
  packet.audio = payload.sliced(separator + 1).toByteArray();
  const qsizetype dot = head.indexOf('.');
  // With no dot the whole head is the length, and the code and level stay empty and 0.
  const QByteArrayView lengthText = dot < 0 ? head : head.first(dot);
  if (dot >= 0) {
    const QByteArrayView rest = head.sliced(dot + 1);
    packet.code = QString::fromLatin1(rest.first(std::min<qsizetype>(1, rest.size())));
    bool ok = false;
    packet.level = rest.size() > 1 ? rest.sliced(1).toInt(&ok) : 0;
    if (!ok)
      packet.level = 0;
  }
  if (!lengthText.isEmpty()) {
    bool ok = false;
    qint64 length = lengthText.toLongLong(&ok);
    if (!ok)
      length = 1;
    // An empty length text or a length of 0 skips the size check.
    if (length != 0 && length != packet.audio.size())
      return std::nullopt;
  }
  return packet;
}

QString SpeedTestLine(const QString &name, double kilobytesPerSecond) {
  if (kilobytesPerSecond > 35)
    return name + QStringLiteral(" can support upto wideband calls (upto 35 KB/s, maximum "
                                 "quality).");
  if (kilobytesPerSecond > 14)
    return name + QStringLiteral(" can support upto narrowband calls (upto 16 KB/s, good "
                                 "quality).");
  return name + QStringLiteral(" has a very slow Internet connection. You may suffer high latency "
                               "during this call. (low quality)");
}

QString SpeedTestCode(double kilobytesPerSecond) {
  if (kilobytesPerSecond > 35)
    return QStringLiteral("3");
  if (kilobytesPerSecond > 14)
    return QStringLiteral("2");
  return QStringLiteral("1");
}
