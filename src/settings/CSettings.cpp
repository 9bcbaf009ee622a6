#include "settings/CSettings.h"

#include "common/CIniFile.h"
#include "common/UText.h"
#include "protocol/UCipher.h"
#include "settings/USettingValues.h"

#include <QFileInfo>

namespace {

const QString kAuth = QStringLiteral("Auth");
const QString kDisplay = QStringLiteral("Display");
const QString kMain = QStringLiteral("Main");
const QString kFormatting = QStringLiteral("Formatting");
const QString kSound = QStringLiteral("Sound");
const QString kFileSend = QStringLiteral("FileSend");
const QString kPMLocation = QStringLiteral("PMLocation");
const QString kContacts = QStringLiteral("Contacts");
const QString kConnection = QStringLiteral("Connection");
const QString kAG = QStringLiteral("AG");
const QString kTattoo = QStringLiteral("Tattoo");
const QString kTattooFont = QStringLiteral("TattooFont");
const QString kNetwork = QStringLiteral("Network");
const QString kAdvanced = QStringLiteral("Advanced");

// The [Network] keys with the field each fills and the port a bare host gets.
struct TAddressKey {
  const char *key;
  THostPort TNetworkSettings::*field;
  quint16 defaultPort;
};
constexpr TAddressKey kAddressKeys[] = {
    {"LocatorPrimary", &TNetworkSettings::locatorPrimary, kDefaultWebPort},
    {"LocatorAlternate", &TNetworkSettings::locatorAlternate, kDefaultWebPort},
    {"FallbackChatServer", &TNetworkSettings::fallbackChatServer, kDefaultChatPort},
    {"GatekeeperPrimary", &TNetworkSettings::gatekeeperPrimary, kDefaultWebPort},
    {"GatekeeperAlternate", &TNetworkSettings::gatekeeperAlternate, kDefaultWebPort},
    {"WebServer", &TNetworkSettings::webServer, kDefaultWebPort},
    {"FeedServer", &TNetworkSettings::feedServer, kDefaultWebPort},
    {"UpdateHost", &TNetworkSettings::updateHost, kDefaultWebPort},
};

const QString kDefaultKeyStringKey = QStringLiteral("DefaultKeyString");
const QString kMachineKeyTableKey = QStringLiteral("MachineKeyTable");

// Seven words of at least three characters, none holding the separator.
bool ValidMachineKeyTable(const QStringList &table) {
  if (table.size() != BuiltInFallbackTable().size())
    return false;
  for (const QString &word : table)
    if (word.size() < 3 || word.contains(u','))
      return false;
  return true;
}

void ReadNetwork(const TIniFile &ini, TNetworkSettings &network) {
  for (const TAddressKey &entry : kAddressKeys) {
    const QString text = ini.ReadString(kNetwork, QLatin1String(entry.key), QString());
    if (const auto address = ParseHostPort(text, entry.defaultPort))
      network.*entry.field = *address;
  }
}

void WriteNetwork(TIniFile &ini, const TNetworkSettings &network) {
  const TNetworkSettings defaults;
  for (const TAddressKey &entry : kAddressKeys) {
    const QString key = QLatin1String(entry.key);
    if (network.*entry.field == defaults.*entry.field)
      ini.DeleteKey(kNetwork, key);
    else
      WriteTextValue(ini, kNetwork, key, (network.*entry.field).ToText());
  }
}

void ReadCipher(const TIniFile &ini, TCipherSettings &cipher) {
  const QString key = ini.ReadString(kAdvanced, kDefaultKeyStringKey, QString());
  if (!key.isEmpty())
    cipher.defaultKeyString = key;
  QStringList table = ini.ReadString(kAdvanced, kMachineKeyTableKey, QString()).split(u',');
  for (QString &word : table)
    word = word.trimmed();
  if (ValidMachineKeyTable(table))
    cipher.machineKeyTable = table;
}

void WriteCipher(TIniFile &ini, const TCipherSettings &cipher) {
  const TCipherSettings defaults;
  if (cipher.defaultKeyString == defaults.defaultKeyString || cipher.defaultKeyString.isEmpty())
    ini.DeleteKey(kAdvanced, kDefaultKeyStringKey);
  else
    WriteTextValue(ini, kAdvanced, kDefaultKeyStringKey, cipher.defaultKeyString);
  if (cipher.machineKeyTable == defaults.machineKeyTable ||
      !ValidMachineKeyTable(cipher.machineKeyTable))
    ini.DeleteKey(kAdvanced, kMachineKeyTableKey);
  else
    WriteTextValue(ini, kAdvanced, kMachineKeyTableKey, cipher.machineKeyTable.join(u','));
}

} // namespace

TCipherSettings::TCipherSettings()
    : defaultKeyString(FromWire(BuiltInDefaultKeyString())),
      machineKeyTable(BuiltInFallbackTable()) {}

void ApplyCipherSettings(const TCipherSettings &cipher) {
  SetDefaultKeyString(cipher.defaultKeyString.isEmpty() ? BuiltInDefaultKeyString()
                                                        : ToWire(cipher.defaultKeyString));
  SetMachineKeyString(
      ReadMachineKeyString(QStringLiteral("/etc/machine-id"), cipher.machineKeyTable));
}

bool TSettings::Load(const QString &fileName) {
  if (!QFileInfo::exists(fileName)) {
    ApplyCipherSettings(cipher);
    return false;
  }
  const TIniFile ini(fileName);

  authUsername = ini.ReadString(kAuth, QStringLiteral("Username"), authUsername);
  authPassword = ini.ReadString(kAuth, QStringLiteral("Password"), authPassword);
  autoLogin = ReadFlagValue(ini, kAuth, QStringLiteral("AutoLogin"), autoLogin);
  invisible = ReadFlagValue(ini, kAuth, QStringLiteral("Invisible"), invisible);

  skin = ini.ReadString(kDisplay, QStringLiteral("Skin"), skin);

  status = ini.ReadString(kMain, QStringLiteral("Status"), status);
  mainTop = ini.ReadInteger(kMain, QStringLiteral("AX"), mainTop);
  mainLeft = ini.ReadInteger(kMain, QStringLiteral("AY"), mainLeft);
  mainWidth = ini.ReadInteger(kMain, QStringLiteral("AWidth"), mainWidth);
  mainHeight = ini.ReadInteger(kMain, QStringLiteral("AHeight"), mainHeight);
  token = ini.ReadString(kMain, QStringLiteral("Token"), token);

  TFormattingSettings &f = formatting;
  f.colour = ReadColourValue(ini, kFormatting, QStringLiteral("Colour"), f.colour);
  f.blendSelection = ini.ReadString(kFormatting, QStringLiteral("BlendSelection"), f.blendSelection);
  f.chunkyBlend = ReadFlagValue(ini, kFormatting, QStringLiteral("ChunkyBlend"), f.chunkyBlend);
  f.blend = ReadFlagValue(ini, kFormatting, QStringLiteral("Blend"), f.blend);
  f.bold = ReadFlagValue(ini, kFormatting, QStringLiteral("Bold"), f.bold);
  f.italic = ReadFlagValue(ini, kFormatting, QStringLiteral("Italic"), f.italic);
  f.underline = ReadFlagValue(ini, kFormatting, QStringLiteral("Underline"), f.underline);
  f.fontSize = ini.ReadString(kFormatting, QStringLiteral("FontSize"), f.fontSize);
  f.fontName = ini.ReadString(kFormatting, QStringLiteral("FontName"), f.fontName);
  f.custCol = ReadFlagValue(ini, kFormatting, QStringLiteral("CustCol"), f.custCol);
  f.specEff = ReadFlagValue(ini, kFormatting, QStringLiteral("SpecEff"), f.specEff);
  f.usernameFade = ReadFlagValue(ini, kFormatting, QStringLiteral("UsernameFade"), f.usernameFade);
  f.usernameFadeFrom =
      ReadColourValue(ini, kFormatting, QStringLiteral("UsernameFadeFrom"), f.usernameFadeFrom);
  f.usernameFadeTo =
      ReadColourValue(ini, kFormatting, QStringLiteral("UsernameFadeTo"), f.usernameFadeTo);
  f.usernameBG = ini.ReadString(kFormatting, QStringLiteral("UsernameBG"), f.usernameBG);
  f.usernameBGOn = ReadFlagValue(ini, kFormatting, QStringLiteral("UsernameBGOn"), f.usernameBGOn);
  f.usernameShadowEnabled = ReadFlagValue(ini, kFormatting, QStringLiteral("UsernameShadowEnabled"),
                                          f.usernameShadowEnabled);
  f.userShadowType = ini.ReadString(kFormatting, QStringLiteral("UserShadowType"), f.userShadowType);
  f.userShadowColour =
      ReadColourValue(ini, kFormatting, QStringLiteral("UserShadowColour"), f.userShadowColour);

  micVolume = ini.ReadInteger(kSound, QStringLiteral("MicVolume"), micVolume);
  soundVolume = ini.ReadInteger(kSound, QStringLiteral("SoundVolume"), soundVolume);

  lastOpenLocation = ini.ReadString(kFileSend, QStringLiteral("LastOpenLocation"), lastOpenLocation);
  lastSendLocation = ini.ReadString(kFileSend, QStringLiteral("LastSendLocation"), lastSendLocation);

  pmTop = ini.ReadInteger(kPMLocation, QStringLiteral("LastTop"), pmTop);
  pmLeft = ini.ReadInteger(kPMLocation, QStringLiteral("LastLeft"), pmLeft);
  pmWidth = ini.ReadInteger(kPMLocation, QStringLiteral("LastWidth"), pmWidth);
  pmHeight = ini.ReadInteger(kPMLocation, QStringLiteral("LastHeight"), pmHeight);

  compactList = ReadFlagValue(ini, kContacts, QStringLiteral("Compact"), compactList);
  showOffline = ReadFlagValue(ini, kContacts, QStringLiteral("ShowOffline"), showOffline);
  displayPics = ReadFlagValue(ini, kContacts, QStringLiteral("DisplayPics"), displayPics);

  callPort = ini.ReadString(kConnection, QStringLiteral("CallPort"), callPort);
  ftPort = ini.ReadString(kConnection, QStringLiteral("FTPort"), ftPort);
  upnp = ReadFlagValue(ini, kConnection, QStringLiteral("UPnP"), upnp);
  staticPorts = ReadFlagValue(ini, kConnection, QStringLiteral("StaticPorts"), staticPorts);

  autoGreetMessage = ini.ReadString(kAG, QStringLiteral("AGM"), autoGreetMessage);
  autoGreetOn = ReadFlagValue(ini, kAG, QStringLiteral("AGO"), autoGreetOn);

  tattoo.enabled = ReadFlagValue(ini, kTattoo, QStringLiteral("Enabled"), tattoo.enabled);
  tattoo.str = ini.ReadString(kTattoo, QStringLiteral("Str"), tattoo.str);
  tattoo.fontName = ini.ReadString(kTattooFont, QStringLiteral("Name"), tattoo.fontName);
  tattoo.fontSize = ini.ReadInteger(kTattooFont, QStringLiteral("Size"), tattoo.fontSize);
  tattoo.fontColour = ReadColourValue(ini, kTattooFont, QStringLiteral("Colour"), tattoo.fontColour);
  tattoo.bold = ReadFlagValue(ini, kTattooFont, QStringLiteral("Bold"), tattoo.bold);
  tattoo.underline = ReadFlagValue(ini, kTattooFont, QStringLiteral("Underline"), tattoo.underline);
  tattoo.italic = ReadFlagValue(ini, kTattooFont, QStringLiteral("Italic"), tattoo.italic);

  ReadNetwork(ini, network);
  ReadCipher(ini, cipher);
  ApplyCipherSettings(cipher);
  return true;
}

bool TSettings::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  // The file carries the web token: readable by its owner only.
  ini.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // The older single account has moved to the remembered accounts.
  ini.WriteString(kAuth, QStringLiteral("Username"), QString());
  ini.WriteString(kAuth, QStringLiteral("Password"), QString());
  ini.WriteBool(kAuth, QStringLiteral("AutoLogin"), autoLogin);
  ini.WriteBool(kAuth, QStringLiteral("Invisible"), invisible);

  WriteTextValue(ini, kDisplay, QStringLiteral("Skin"), skin);

  WriteTextValue(ini, kMain, QStringLiteral("Status"), status);
  ini.WriteInteger(kMain, QStringLiteral("AX"), mainTop);
  ini.WriteInteger(kMain, QStringLiteral("AY"), mainLeft);
  ini.WriteInteger(kMain, QStringLiteral("AWidth"), mainWidth);
  ini.WriteInteger(kMain, QStringLiteral("AHeight"), mainHeight);
  WriteTextValue(ini, kMain, QStringLiteral("Token"), token);

  const TFormattingSettings &f = formatting;
  WriteColourValue(ini, kFormatting, QStringLiteral("Colour"), f.colour);
  WriteTextValue(ini, kFormatting, QStringLiteral("BlendSelection"), f.blendSelection);
  ini.WriteBool(kFormatting, QStringLiteral("ChunkyBlend"), f.chunkyBlend);
  ini.WriteBool(kFormatting, QStringLiteral("Blend"), f.blend);
  ini.WriteBool(kFormatting, QStringLiteral("Bold"), f.bold);
  ini.WriteBool(kFormatting, QStringLiteral("Italic"), f.italic);
  ini.WriteBool(kFormatting, QStringLiteral("Underline"), f.underline);
  WriteTextValue(ini, kFormatting, QStringLiteral("FontSize"), f.fontSize);
  WriteTextValue(ini, kFormatting, QStringLiteral("FontName"), f.fontName);
  ini.WriteBool(kFormatting, QStringLiteral("CustCol"), f.custCol);
  ini.WriteBool(kFormatting, QStringLiteral("SpecEff"), f.specEff);
  ini.WriteBool(kFormatting, QStringLiteral("UsernameFade"), f.usernameFade);
  WriteColourValue(ini, kFormatting, QStringLiteral("UsernameFadeFrom"), f.usernameFadeFrom);
  WriteColourValue(ini, kFormatting, QStringLiteral("UsernameFadeTo"), f.usernameFadeTo);
  WriteTextValue(ini, kFormatting, QStringLiteral("UsernameBG"), f.usernameBG);
  ini.WriteBool(kFormatting, QStringLiteral("UsernameBGOn"), f.usernameBGOn);
  ini.WriteBool(kFormatting, QStringLiteral("UsernameShadowEnabled"), f.usernameShadowEnabled);
  WriteTextValue(ini, kFormatting, QStringLiteral("UserShadowType"), f.userShadowType);
  WriteColourValue(ini, kFormatting, QStringLiteral("UserShadowColour"), f.userShadowColour);

  ini.WriteInteger(kSound, QStringLiteral("MicVolume"), micVolume);
  ini.WriteInteger(kSound, QStringLiteral("SoundVolume"), soundVolume);

  WriteTextValue(ini, kFileSend, QStringLiteral("LastOpenLocation"), lastOpenLocation);
  WriteTextValue(ini, kFileSend, QStringLiteral("LastSendLocation"), lastSendLocation);

  ini.WriteInteger(kPMLocation, QStringLiteral("LastTop"), pmTop);
  ini.WriteInteger(kPMLocation, QStringLiteral("LastLeft"), pmLeft);
  ini.WriteInteger(kPMLocation, QStringLiteral("LastWidth"), pmWidth);
  ini.WriteInteger(kPMLocation, QStringLiteral("LastHeight"), pmHeight);

  ini.WriteBool(kContacts, QStringLiteral("Compact"), compactList);
  ini.WriteBool(kContacts, QStringLiteral("ShowOffline"), showOffline);
  ini.WriteBool(kContacts, QStringLiteral("DisplayPics"), displayPics);

  WriteTextValue(ini, kConnection, QStringLiteral("CallPort"), callPort);
  WriteTextValue(ini, kConnection, QStringLiteral("FTPort"), ftPort);
  ini.WriteBool(kConnection, QStringLiteral("UPnP"), upnp);
  ini.WriteBool(kConnection, QStringLiteral("StaticPorts"), staticPorts);

  WriteTextValue(ini, kAG, QStringLiteral("AGM"), autoGreetMessage);
  ini.WriteBool(kAG, QStringLiteral("AGO"), autoGreetOn);

  ini.WriteBool(kTattoo, QStringLiteral("Enabled"), tattoo.enabled);
  WriteTextValue(ini, kTattoo, QStringLiteral("Str"), tattoo.str);
  WriteTextValue(ini, kTattooFont, QStringLiteral("Name"), tattoo.fontName);
  ini.WriteInteger(kTattooFont, QStringLiteral("Size"), tattoo.fontSize);
  WriteColourValue(ini, kTattooFont, QStringLiteral("Colour"), tattoo.fontColour);
  ini.WriteBool(kTattooFont, QStringLiteral("Bold"), tattoo.bold);
  ini.WriteBool(kTattooFont, QStringLiteral("Underline"), tattoo.underline);
  ini.WriteBool(kTattooFont, QStringLiteral("Italic"), tattoo.italic);

  WriteNetwork(ini, network);
  WriteCipher(ini, cipher);
  return ini.UpdateFile();
}
