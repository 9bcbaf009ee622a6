#pragma once
// TVoiceSpeaker: the speaker panel of a room's voice. It names who talks now
// (bold, in his colour, while he talks), or "User" until somebody has, or
// "(Connecting)" while voice starts; it keeps the bar colours of the last
// talker and counts how long he talks, second by second. Owned by TRoomVoice,
// which tells it the voice client's talk events.

#include "platform/CClock.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TVoiceSpeaker {
public:
  // changed: the panel's text or time changed.
  TVoiceSpeaker(TClock &clock, std::function<void()> changed);

  // Voice starts: "(Connecting)".
  void Connecting();
  // Voice is active: the label shows the user text ("User" in the language).
  void ShowUser(const QString &userText);
  // The language changed: the user text again, if it shows.
  void Relabel(const QString &userText);
  // A member keys up, with his bar colours and colour.
  void Started(const QString &name, const std::optional<std::array<QColor, 3>> &bar,
               std::optional<QColor> colour);
  // The talker keys off.
  void Stopped();
  // A new connection: nobody shows as talking.
  void NotTalking() { talking_ = false; }
  // Nobody talks any more (voice ends); the label stays.
  void Silenced();
  // The connection went: no time counts.
  void Disconnected();

  bool ShowsTalking(const QString &name) const;
  // The talker's name for his menu, none while the label names nobody.
  std::optional<QString> MenuName() const;

  const QString &Text() const { return text_; }
  bool Bold() const { return bold_; }
  std::optional<QColor> Colour() const { return colour_; }
  bool Talking() const { return talking_; }
  bool Active() const { return active_; }
  bool Shown() const { return shown_; }
  std::int64_t Seconds() const { return seconds_; }
  const std::array<QColor, 3> &BarColours() const { return bar_; }

  std::unique_ptr<TTimer> tiTalkTime;

private:
  QString text_ = QStringLiteral("User");
  bool isUser_ = true; // the label shows "User", not a name
  bool bold_ = false;
  bool talking_ = false;
  std::optional<QColor> colour_;
  std::int64_t seconds_ = 0;
  bool active_ = false, shown_ = false;
  std::array<QColor, 3> bar_{QColor(0xF4, 0xF4, 0xF4), QColor(0x00, 0x80, 0x00),
                             QColor(0xFF, 0x00, 0x00)};
};
