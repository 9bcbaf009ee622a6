/*
 * Keeps the state behind the speaker label: the label text and whether it is the user text, bold
 * and colour while someone talks, the last talker's bar colours, and a one-second timer that
 * counts talk time. Started resets the count and restarts the timer. Stopped, Silenced and
 * Disconnected disable the timer, so Seconds keeps the last talker's total until the next Started.
 */
#include "voice/CVoiceSpeaker.h"

TVoiceSpeaker::TVoiceSpeaker(TClock &clock, std::function<void()> changed) {
  // The lambda takes ownership of changed by move. Each tick adds one to seconds_ before calling
  // changed, so the listener reads the new count.
  tiTalkTime = clock.CreateTimer(1000, [this, changed = std::move(changed)] {
    ++seconds_;
    changed();
  });
}

void TVoiceSpeaker::Connecting() {
  text_ = QStringLiteral("(Connecting)");
  isUser_ = false;
  bold_ = false;
  colour_.reset();
}

void TVoiceSpeaker::ShowUser(const QString &userText) {
  text_ = userText;
  isUser_ = true;
}

void TVoiceSpeaker::Relabel(const QString &userText) {
  // Only the user text is replaced; a talker's name or "(Connecting)" stays as it is.
  if (isUser_)
    text_ = userText;
}

void TVoiceSpeaker::Started(const QString &name, const std::optional<std::array<QColor, 3>> &bar,
                            std::optional<QColor> colour) {
  seconds_ = 0;
  tiTalkTime->Restart();
  shown_ = active_ = true;
  // Without bar colours the previous talker's colours stay.
  if (bar)
    bar_ = *bar;
  text_ = name;
  isUser_ = false;
  bold_ = true;
  colour_ = colour;
  talking_ = true;
}

void TVoiceSpeaker::Stopped() {
  tiTalkTime->SetEnabled(false);
  active_ = false;
  talking_ = false;
  bold_ = false;
}

void TVoiceSpeaker::Silenced() {
  talking_ = false;
  bold_ = false;
  tiTalkTime->SetEnabled(false);
  active_ = false;
}

void TVoiceSpeaker::Disconnected() {
  tiTalkTime->SetEnabled(false);
  active_ = false;
}

bool TVoiceSpeaker::ShowsTalking(const QString &name) const {
  return talking_ && text_.compare(name, Qt::CaseInsensitive) == 0;
}

std::optional<QString> TVoiceSpeaker::MenuName() const {
  const QString lower = text_.toLower();
  // The comparison is on the lowered text, so "USER" or "(CONNECTING)" also give none.
  if (lower == QLatin1String("user") || lower == QLatin1String("(connecting)"))
    return std::nullopt;
  QString name = text_;
  // Encoded spaces become real ones: "a%20b" gives "a b".
  name.replace(QStringLiteral("%20"), QStringLiteral(" "));
  return name;
}
