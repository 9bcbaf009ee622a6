#pragma once
// The voice server's wire: message types, the audio packet inside VoiceAudio,
// and the level scale that rides along with the audio.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr QByteArrayView kVoiceServerMarker = "MVV9P2";
// The voice server's port when none is given (the main room's is a setting).
inline constexpr int kDefaultVoicePort = 6101;
inline constexpr int kOtherRoomVoicePort = 6103;

namespace VoiceMsg {
// Client to server.
inline constexpr std::uint8_t Hello = 0x10, TalkRequest = 0x11, TalkRelease = 0x12, Audio = 0x13,
                              JoinRoom = 0x14, BlockUser = 0x17, UnblockUser = 0x18,
                              KeepAlive = 0x20, LagTest = 0x22;
// Server to client.
inline constexpr std::uint8_t Welcome = 0x10, TalkStarted = 0x11, TalkStopped = 0x12,
                              UserJoined = 0x14, UserLeft = 0x15, KeyUpRefused = 0x16,
                              ListenerCount = 0x19, NoReconnect = 0x20, UserList = 0x21,
                              LagReply = 0x22, ReloginOnClose = 0x23, LagWarning = 0x24,
                              LagCutOff = 0x25;
} // namespace VoiceMsg

// Quality 0, 1, 2 as the letter on the wire ("L", "M", "H") and its rate.
QString QualityLetter(int quality);
int QualityRate(int quality);
// The rate a talker's quality letter asks for; nothing for another letter.
std::optional<int> LetterRate(QStringView letter);

// The audio packet: the decimal byte length of the audio, ".", the level, the
// byte C0, the audio.
QByteArray BuildVoiceAudioPacket(QByteArrayView audio, const QString &levelText);

struct TVoiceAudioPacket {
  QByteArray audio;
  int level = 0;
};
// The packet's audio and level. Nothing when the C0 is missing or the length
// text disagrees with the audio that came: a length that is not a number
// counts as 1, one too large to read drops the packet, an absent or 0 length
// is not checked. A level that is not a number is 0.
std::optional<TVoiceAudioPacket> ParseVoiceAudioPacket(QByteArrayView payload);

// The logarithmic value of a chunk's root mean square (0..32767): 0 below 32,
// else round(100 * log10(rms / 32)), at most 300.
int VoiceLogLevel(int rms);
// The level number shown and sent: half the logarithmic value, plus 30 below
// 60, kept within 1..99.
int VoiceLevelNumber(int logLevel);
