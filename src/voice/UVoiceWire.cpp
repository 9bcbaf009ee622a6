/*
 * Encodes and decodes the small pieces of the voice wire. It maps quality numbers to letters and
 * sample rates. It frames the audio packet as length, dot, level, the C0 byte and the raw audio.
 * It also turns a chunk's loudness into the level number carried in that packet.
 */
#include "voice/UVoiceWire.h"

#include <algorithm>
#include <cmath>

QString QualityLetter(int quality) {
  // Any quality other than 0 or 1 counts as high, here and in QualityRate.
  switch (quality) {
  case 0:
    return QStringLiteral("L");
  case 1:
    return QStringLiteral("M");
  default:
    return QStringLiteral("H");
  }
}

int QualityRate(int quality) {
  switch (quality) {
  case 0:
    return 4000;
  case 1:
    return 6000;
  default:
    return 8000;
  }
}

std::optional<int> LetterRate(QStringView letter) {
  if (letter == u"L")
    return 4000;
  if (letter == u"M")
    return 6000;
  if (letter == u"H")
    return 8000;
  return std::nullopt;
}

QByteArray BuildVoiceAudioPacket(QByteArrayView audio, const QString &levelText) {
  // For 3 audio bytes and the level "45", the packet is "3.45", then C0, then the three bytes.
  QByteArray packet = QByteArray::number(audio.size());
  packet.append('.');
  packet.append(levelText.toLatin1());
  packet.append('\xC0');
  packet.append(audio.data(), audio.size());
  return packet;
}

std::optional<TVoiceAudioPacket> ParseVoiceAudioPacket(QByteArrayView payload) {
  // The first C0 splits head from audio. The audio may therefore contain C0 bytes, but the head
  // may not.
  const qsizetype split = payload.indexOf('\xC0');
  if (split < 0)
    return std::nullopt;
  const QByteArrayView head = payload.first(split);
  const QByteArrayView audio = payload.sliced(split + 1);
  const qsizetype dot = head.indexOf('.');
  const QByteArrayView lengthText = dot < 0 ? head : head.first(dot);
  const QByteArrayView levelText = dot < 0 ? QByteArrayView() : head.sliced(dot + 1);

  if (!lengthText.isEmpty()) {
    // The length is only compared with what came, never used to cut or size.
    bool ok = false;
    const qint64 length = QByteArray(lengthText.data(), lengthText.size()).toLongLong(&ok);
    const bool allDigits = std::all_of(lengthText.begin(), lengthText.end(),
                                       [](char c) { return c >= '0' && c <= '9'; });
    if (!ok && allDigits)
      return std::nullopt; // too large to be any packet's length
    // A length that is not a number counts as 1, so "x" passes only with exactly one audio byte. A
    // length of 0 skips the check.
    const qint64 expected = ok ? length : 1;
    if (expected != 0 && expected != audio.size())
      return std::nullopt;
  }
  TVoiceAudioPacket packet;
  packet.audio = audio.toByteArray();
  bool ok = false;
  // A missing dot leaves the level text empty, which reads as level 0.
  const int level = QByteArray(levelText.data(), levelText.size()).toInt(&ok);
  packet.level = ok ? level : 0;
  return packet;
}

int VoiceLogLevel(int rms) {
  if (rms < 32)
    return 0;
  // rms 320 gives log10(10) = 1 and so 100. rms 32767 gives about 301, capped to 300.
  return std::min(300, static_cast<int>(std::lround(100.0 * std::log10(rms / 32.0))));
}

int VoiceLevelNumber(int logLevel) {
  // Worked values: 100 gives 50 and then 80; 150 gives 75, which stays; 0 gives 30; 300 gives 150,
  // clamped to 99.
  int number = logLevel / 2;
  if (number < 60)
    number += 30;
  return std::clamp(number, 1, 99);
}
