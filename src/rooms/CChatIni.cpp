/*
 * Reads and writes TChatIni through a TIniFile. EachFlag names the boolean keys once, so Load and
 * Save always cover the same flags. Load passes each member's current value as the default, and
 * Save never writes the [Voice] keys.
 */
#include "rooms/CChatIni.h"

#include "common/CIniFile.h"

namespace {

const QString kChat = QStringLiteral("Chat");
const QString kVoice = QStringLiteral("Voice");
const QString kButtons = QStringLiteral("Buttons");
const QString kGeneral = QStringLiteral("General");
const QString kDisplay = QStringLiteral("Display");

// Every flag of the file with its section and key.
template <typename Self, typename Visit> void EachFlag(Self &s, Visit visit) {
  visit(kChat, "TimeStamps", s.timeStamps);
  visit(kButtons, "ButtonBar", s.buttonBar);
  visit(kButtons, "ButtonsTop", s.buttonsTop);
  visit(kGeneral, "ShowAutoTranslate", s.showAutoTranslate);
  visit(kDisplay, "Avatars", s.avatars);
}

} // namespace

QStringList TChatIni::SentVoiceBarColours() const {
  // When vcBarSend is off, the result is an empty list rather than the three colours.
  if (!vcBarSend)
    return {};
  return {vcBarColour1, vcBarColour2, vcBarColour3};
}

void TChatIni::Load(const TIniFile &ini) {
  EachFlag(*this, [&ini](const QString &section, const char *key, bool &flag) {
    flag = ini.ReadBool(section, QLatin1String(key), flag);
  });
  userListWidth = ini.ReadInteger(kChat, QStringLiteral("UserListWidth"), userListWidth);
  monitor = ini.ReadInteger(kChat, QStringLiteral("Monitor"), monitor);
  // Any other WndState text, or a missing key, reads as not maximized, whatever maximized held
  // before.
  maximized = ini.ReadString(kChat, QStringLiteral("WndState"), QStringLiteral("wdsNormal"))
                  .compare(QLatin1String("wdsMaximized"), Qt::CaseInsensitive) == 0;
  // Width and height default to -1, so window is replaced only when both are positive. Otherwise
  // it keeps its earlier value.
  const int width = ini.ReadInteger(kChat, QStringLiteral("WndWidth"), -1);
  const int height = ini.ReadInteger(kChat, QStringLiteral("WndHeight"), -1);
  const int left = ini.ReadInteger(kChat, QStringLiteral("WndLeft"), 0);
  const int top = ini.ReadInteger(kChat, QStringLiteral("WndTop"), 0);
  if (width > 0 && height > 0)
    window = QRect(left, top, width, height);
  vcBarColour1 = ini.ReadString(kVoice, QStringLiteral("VCBarColour1"), vcBarColour1);
  vcBarColour2 = ini.ReadString(kVoice, QStringLiteral("VCBarColour2"), vcBarColour2);
  vcBarColour3 = ini.ReadString(kVoice, QStringLiteral("VCBarColour3"), vcBarColour3);
  vcBarSend = ini.ReadBool(kVoice, QStringLiteral("VCBarSend"), vcBarSend);
  useAvatar = ini.ReadString(kDisplay, QStringLiteral("UseAvatar"), useAvatar);
}

void TChatIni::Save(TIniFile &ini) const {
  EachFlag(*this, [&ini](const QString &section, const char *key, bool flag) {
    ini.WriteBool(section, QLatin1String(key), flag);
  });
  // The -1 meaning "current width" is never written.
  if (userListWidth >= 0)
    ini.WriteInteger(kChat, QStringLiteral("UserListWidth"), userListWidth);
  ini.WriteInteger(kChat, QStringLiteral("Monitor"), monitor);
  ini.WriteString(kChat, QStringLiteral("WndState"),
                  maximized ? QStringLiteral("wdsMaximized") : QStringLiteral("wdsNormal"));
  // A null rectangle skips all four placement keys.
  if (!window.isNull()) {
    ini.WriteInteger(kChat, QStringLiteral("WndWidth"), window.width());
    ini.WriteInteger(kChat, QStringLiteral("WndHeight"), window.height());
    ini.WriteInteger(kChat, QStringLiteral("WndLeft"), window.left());
    ini.WriteInteger(kChat, QStringLiteral("WndTop"), window.top());
  }
  ini.WriteString(kDisplay, QStringLiteral("UseAvatar"), useAvatar);
}
