#include "rooms/CChatIni.h"

#include "common/CIniFile.h"

#include <QFileInfo>

namespace {

const QString kChat = QStringLiteral("Chat");
const QString kVoice = QStringLiteral("Voice");
const QString kButtons = QStringLiteral("Buttons");
const QString kGeneral = QStringLiteral("General");
const QString kDisplay = QStringLiteral("Display");
const QString kShadow = QStringLiteral("Shadow");

// Every flag of the file with its section and key.
template <typename Self, typename Visit> void EachFlag(Self &s, Visit visit) {
  visit(kChat, "TimeStamps", s.timeStamps);
  visit(kVoice, "VCBarSend", s.vcBarSend);
  visit(kVoice, "AutoMute", s.autoMute);
  visit(kVoice, "UserVolumes", s.userVolumes);
  visit(kVoice, "MicLockToggle", s.micLockToggle);
  visit(kVoice, "Eff1", s.eff1);
  visit(kVoice, "Eff2", s.eff2);
  visit(kVoice, "Eff3", s.eff3);
  visit(kVoice, "Eff4", s.eff4);
  visit(kVoice, "EffNone", s.effNone);
  visit(kVoice, "LatencyOptimal", s.latencyOptimal);
  visit(kVoice, "LatencyHigh", s.latencyHigh);
  visit(kVoice, "BandwidthLow", s.bandwidthLow);
  visit(kVoice, "BandwidthMedium", s.bandwidthMedium);
  visit(kVoice, "BandwidthHigh", s.bandwidthHigh);
  visit(kButtons, "ButtonBar", s.buttonBar);
  visit(kButtons, "ButtonsTop", s.buttonsTop);
  visit(kGeneral, "ShowAutoTranslate", s.showAutoTranslate);
  visit(kDisplay, "Avatars", s.avatars);
  visit(kShadow, "Enabled", s.shadowEnabled);
}

} // namespace

QStringList TChatIni::SentVoiceBarColours() const {
  if (!vcBarSend)
    return {};
  return {vcBarColour1, vcBarColour2, vcBarColour3};
}

bool TChatIni::Load(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return false;
  const TIniFile ini(fileName);
  EachFlag(*this, [&ini](const QString &section, const char *key, bool &flag) {
    flag = ini.ReadBool(section, QLatin1String(key), flag);
  });
  userListWidth = ini.ReadInteger(kChat, QStringLiteral("UserListWidth"), userListWidth);
  monitor = ini.ReadInteger(kChat, QStringLiteral("Monitor"), monitor);
  maximized = ini.ReadString(kChat, QStringLiteral("WndState"), QStringLiteral("wdsNormal"))
                  .compare(QLatin1String("wdsMaximized"), Qt::CaseInsensitive) == 0;
  const int width = ini.ReadInteger(kChat, QStringLiteral("WndWidth"), -1);
  const int height = ini.ReadInteger(kChat, QStringLiteral("WndHeight"), -1);
  const int left = ini.ReadInteger(kChat, QStringLiteral("WndLeft"), 0);
  const int top = ini.ReadInteger(kChat, QStringLiteral("WndTop"), 0);
  if (width > 0 && height > 0)
    window = QRect(left, top, width, height);
  vcBarColour1 = ini.ReadString(kVoice, QStringLiteral("VCBarColour1"), vcBarColour1);
  vcBarColour2 = ini.ReadString(kVoice, QStringLiteral("VCBarColour2"), vcBarColour2);
  vcBarColour3 = ini.ReadString(kVoice, QStringLiteral("VCBarColour3"), vcBarColour3);
  micVolume = ini.ReadInteger(kVoice, QStringLiteral("KVMicVolume"), micVolume);
  soundVolume = ini.ReadInteger(kVoice, QStringLiteral("SoundVol"), soundVolume);
  bool ok = false;
  const double zoom = ini.ReadString(kDisplay, QStringLiteral("ZoomFactor"), {}).toDouble(&ok);
  if (ok)
    zoomFactor = zoom;
  useAvatar = ini.ReadString(kDisplay, QStringLiteral("UseAvatar"), useAvatar);
  shadowColour = ini.ReadString(kShadow, QStringLiteral("Colour"), shadowColour);
  shadowType = ini.ReadString(kShadow, QStringLiteral("Type"), shadowType);
  return true;
}

bool TChatIni::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  EachFlag(*this, [&ini](const QString &section, const char *key, bool flag) {
    ini.WriteBool(section, QLatin1String(key), flag);
  });
  if (userListWidth >= 0)
    ini.WriteInteger(kChat, QStringLiteral("UserListWidth"), userListWidth);
  ini.WriteInteger(kChat, QStringLiteral("Monitor"), monitor);
  ini.WriteString(kChat, QStringLiteral("WndState"),
                  maximized ? QStringLiteral("wdsMaximized") : QStringLiteral("wdsNormal"));
  if (!window.isNull()) {
    ini.WriteInteger(kChat, QStringLiteral("WndWidth"), window.width());
    ini.WriteInteger(kChat, QStringLiteral("WndHeight"), window.height());
    ini.WriteInteger(kChat, QStringLiteral("WndLeft"), window.left());
    ini.WriteInteger(kChat, QStringLiteral("WndTop"), window.top());
  }
  ini.WriteString(kVoice, QStringLiteral("VCBarColour1"), vcBarColour1);
  ini.WriteString(kVoice, QStringLiteral("VCBarColour2"), vcBarColour2);
  ini.WriteString(kVoice, QStringLiteral("VCBarColour3"), vcBarColour3);
  ini.WriteInteger(kVoice, QStringLiteral("KVMicVolume"), micVolume);
  ini.WriteInteger(kVoice, QStringLiteral("SoundVol"), soundVolume);
  ini.WriteString(kDisplay, QStringLiteral("ZoomFactor"), QString::number(zoomFactor));
  ini.WriteString(kDisplay, QStringLiteral("UseAvatar"), useAvatar);
  ini.WriteString(kShadow, QStringLiteral("Colour"), shadowColour);
  ini.WriteString(kShadow, QStringLiteral("Type"), shadowType);
  return ini.UpdateFile();
}
