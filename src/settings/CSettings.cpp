/*
 * Maps a TSettings object to an INI file and back. Load builds a table of bindings (section, key,
 * pointer to a field) over the object itself and reads each value with the field's current value
 * as fallback. It then reads the [Network] and [Advanced] sections through their own helpers and
 * hands the cipher settings to the protocol layer. Save builds the same table over a copy with the
 * old account cleared and writes every bound key in table order. Network and cipher keys are
 * written only when they differ from a default-constructed object and deleted otherwise; nothing
 * is written to disk until UpdateFile.
 */
#include "settings/CSettings.h"

#include "common/CIniFile.h"
#include "common/UText.h"
#include "protocol/UCipher.h"
#include "settings/USettingValues.h"

#include <QFileInfo>

#include <variant>
#include <vector>

namespace {

// Section names shared by the bindings table and the section helpers; TBinding keeps a reference
// to one of these, which works because they live for the whole program.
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
  // A pointer to member, so one loop in ReadNetwork and WriteNetwork serves every address field.
  THostPort TNetworkSettings::*field;
  // Handed to ParseHostPort for text that names a host without a port.
  quint16 defaultPort;
};
// Keys are read and written in this order; a THostPort field added to TNetworkSettings without an
// entry here is never loaded or saved.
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

const QString kSteamCommunityKey = QStringLiteral("SteamCommunity");
const QString kDefaultKeyStringKey = QStringLiteral("DefaultKeyString");
const QString kMachineKeyTableKey = QStringLiteral("MachineKeyTable");
const QString kArchiveKeyKey = QStringLiteral("ArchiveKey");

// Seven words of at least three characters, none holding the separator.
bool ValidMachineKeyTable(const QStringList &table) {
  // The count is tied to the built-in table. An empty or missing INI value splits into one empty
  // word, so it fails here and the current table stays.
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
    // When ParseHostPort gives nothing (a missing key or text it rejects), the field keeps its
    // current value.
    if (const auto address = ParseHostPort(text, entry.defaultPort))
      network.*entry.field = *address;
  }
  const QString community = ini.ReadString(kNetwork, kSteamCommunityKey, QString()).trimmed();
  // Only http or https addresses, in any letter case, replace the current value; anything else,
  // including a missing key, is ignored.
  if (community.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      community.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    network.steamCommunity = community;
  const QString translator =
      ini.ReadString(kNetwork, QStringLiteral("Translator"), QString()).trimmed().toLower();
  // The value is lower-cased before the check, so "LibreTranslate" is accepted and stored as
  // "libretranslate".
  if (translator == u"network" || translator == u"libretranslate" || translator == u"none")
    network.translator = translator;
  // These two take the current value as their default, so a missing key keeps it; any text present
  // is taken as written.
  network.translateServer =
      ini.ReadString(kNetwork, QStringLiteral("TranslateServer"), network.translateServer);
  network.translateApiKey =
      ini.ReadString(kNetwork, QStringLiteral("TranslateApiKey"), network.translateApiKey);
  bool ok = false;
  const uint port = ini.ReadString(kNetwork, QStringLiteral("MainRoomVoicePort"), QString())
                        .trimmed()
                        .toUInt(&ok);
  // toUInt fails on empty or non-numeric text, and 0 or anything above 65535 is rejected. For
  // example, "70000" parses but the previous port stays.
  if (ok && port >= 1 && port <= 65535)
    network.mainRoomVoicePort = static_cast<quint16>(port);
}

void WriteNetwork(TIniFile &ini, const TNetworkSettings &network) {
  // A default-constructed object is the reference. Keys equal to it are deleted rather than
  // written, so a file never pins a default that a later build moves.
  const TNetworkSettings defaults;
  for (const TAddressKey &entry : kAddressKeys) {
    const QString key = QLatin1String(entry.key);
    if (network.*entry.field == defaults.*entry.field)
      ini.DeleteKey(kNetwork, key);
    else
      WriteTextValue(ini, kNetwork, key, (network.*entry.field).ToText());
  }
  if (network.steamCommunity == defaults.steamCommunity)
    ini.DeleteKey(kNetwork, kSteamCommunityKey);
  else
    WriteTextValue(ini, kNetwork, kSteamCommunityKey, network.steamCommunity);
  // Compares text forms; the port goes through QString::number on both sides, so 6102 against the
  // default 6102 deletes the key.
  const auto writeUnlessDefault = [&ini](const char *key, const QString &value,
                                         const QString &defaultValue) {
    if (value == defaultValue)
      ini.DeleteKey(kNetwork, QLatin1String(key));
    else
      WriteTextValue(ini, kNetwork, QLatin1String(key), value);
  };
  writeUnlessDefault("Translator", network.translator, defaults.translator);
  writeUnlessDefault("TranslateServer", network.translateServer, defaults.translateServer);
  writeUnlessDefault("TranslateApiKey", network.translateApiKey, defaults.translateApiKey);
  writeUnlessDefault("MainRoomVoicePort", QString::number(network.mainRoomVoicePort),
                     QString::number(defaults.mainRoomVoicePort));
}

void ReadCipher(const TIniFile &ini, TCipherSettings &cipher) {
  const QString key = ini.ReadString(kAdvanced, kDefaultKeyStringKey, QString());
  if (!key.isEmpty())
    cipher.defaultKeyString = key;
  // Words are trimmed before validation, so "ab , cd" yields "ab" and "cd".
  QStringList table = ini.ReadString(kAdvanced, kMachineKeyTableKey, QString()).split(u',');
  for (QString &word : table)
    word = word.trimmed();
  if (ValidMachineKeyTable(table))
    cipher.machineKeyTable = table;
  const QString archiveKey = ini.ReadString(kAdvanced, kArchiveKeyKey, QString());
  if (!archiveKey.isEmpty())
    cipher.archiveKey = archiveKey;
}

void WriteCipher(TIniFile &ini, const TCipherSettings &cipher) {
  const TCipherSettings defaults;
  // An empty key string is deleted too, since ReadCipher ignores empty text and would keep the
  // default anyway.
  if (cipher.defaultKeyString == defaults.defaultKeyString || cipher.defaultKeyString.isEmpty())
    ini.DeleteKey(kAdvanced, kDefaultKeyStringKey);
  else
    WriteTextValue(ini, kAdvanced, kDefaultKeyStringKey, cipher.defaultKeyString);
  // A table ValidMachineKeyTable rejects is deleted instead of written, so Save never stores a
  // table that Load would refuse.
  if (cipher.machineKeyTable == defaults.machineKeyTable ||
      !ValidMachineKeyTable(cipher.machineKeyTable))
    ini.DeleteKey(kAdvanced, kMachineKeyTableKey);
  else
    WriteTextValue(ini, kAdvanced, kMachineKeyTableKey, cipher.machineKeyTable.join(u','));
  if (cipher.archiveKey == defaults.archiveKey || cipher.archiveKey.isEmpty())
    ini.DeleteKey(kAdvanced, kArchiveKeyKey);
  else
    WriteTextValue(ini, kAdvanced, kArchiveKeyKey, cipher.archiveKey);
}

} // namespace

// The key string is held as text decoded from the built-in bytes; ApplyCipherSettings turns it
// back into bytes with ToWire.
TCipherSettings::TCipherSettings()
    : defaultKeyString(FromWire(BuiltInDefaultKeyString())),
      machineKeyTable(BuiltInFallbackTable()) {}

void ApplyCipherSettings(const TCipherSettings &cipher) {
  // When the string is empty, the built-in bytes go to the cipher directly, without a round trip
  // through text.
  SetDefaultKeyString(cipher.defaultKeyString.isEmpty() ? BuiltInDefaultKeyString()
                                                        : ToWire(cipher.defaultKeyString));
  SetMachineKeyString(
      ReadMachineKeyString(QStringLiteral("/etc/machine-id"), cipher.machineKeyTable));
}

namespace {

// One stored value of "Settings.ini": where it lives and the field it fills.
struct TBinding {
  // Refers to one of the section constants above, which outlive every table built.
  const QString &section;
  const char *key;
  // The alternative held picks the reader and writer that Load and Save apply to the field.
  std::variant<bool *, int *, QString *, QColor *> field;
};

// Every key of the file in the order it is written. Built over a mutable
// object; Save builds it over a copy.
std::vector<TBinding> Bindings(TSettings &s) {
  // Aliases only shorten the nested fields' entries; the table still points into s.
  TFormattingSettings &f = s.formatting;
  TTattooSettings &t = s.tattoo;
  return {
      {kAuth, "Username", &s.authUsername},
      {kAuth, "Password", &s.authPassword},
      {kAuth, "AutoLogin", &s.autoLogin},
      {kAuth, "Invisible", &s.invisible},
      {kDisplay, "Skin", &s.skin},
      {kMain, "Status", &s.status},
      {kMain, "AX", &s.mainTop},
      {kMain, "AY", &s.mainLeft},
      {kMain, "AWidth", &s.mainWidth},
      {kMain, "AHeight", &s.mainHeight},
      {kMain, "Token", &s.token},
      {kFormatting, "Colour", &f.colour},
      {kFormatting, "BlendSelection", &f.blendSelection},
      {kFormatting, "ChunkyBlend", &f.chunkyBlend},
      {kFormatting, "Blend", &f.blend},
      {kFormatting, "Bold", &f.bold},
      {kFormatting, "Italic", &f.italic},
      {kFormatting, "Underline", &f.underline},
      {kFormatting, "FontSize", &f.fontSize},
      {kFormatting, "FontName", &f.fontName},
      {kFormatting, "CustCol", &f.custCol},
      {kFormatting, "SpecEff", &f.specEff},
      {kFormatting, "UsernameFade", &f.usernameFade},
      {kFormatting, "UsernameFadeFrom", &f.usernameFadeFrom},
      {kFormatting, "UsernameFadeTo", &f.usernameFadeTo},
      {kFormatting, "UsernameBG", &f.usernameBG},
      {kFormatting, "UsernameBGOn", &f.usernameBGOn},
      {kFormatting, "UsernameShadowEnabled", &f.usernameShadowEnabled},
      {kFormatting, "UserShadowType", &f.userShadowType},
      {kFormatting, "UserShadowColour", &f.userShadowColour},
      {kSound, "MicVolume", &s.micVolume},
      {kSound, "SoundVolume", &s.soundVolume},
      {kFileSend, "LastOpenLocation", &s.lastOpenLocation},
      {kFileSend, "LastSendLocation", &s.lastSendLocation},
      {kPMLocation, "LastTop", &s.pmTop},
      {kPMLocation, "LastLeft", &s.pmLeft},
      {kPMLocation, "LastWidth", &s.pmWidth},
      {kPMLocation, "LastHeight", &s.pmHeight},
      {kContacts, "Compact", &s.compactList},
      {kContacts, "ShowOffline", &s.showOffline},
      {kContacts, "DisplayPics", &s.displayPics},
      {kConnection, "CallPort", &s.callPort},
      {kConnection, "FTPort", &s.ftPort},
      {kConnection, "UPnP", &s.upnp},
      {kConnection, "StaticPorts", &s.staticPorts},
      {kAG, "AGM", &s.autoGreetMessage},
      {kAG, "AGO", &s.autoGreetOn},
      {kTattoo, "Enabled", &t.enabled},
      {kTattoo, "Str", &t.str},
      {kTattooFont, "Name", &t.fontName},
      {kTattooFont, "Size", &t.fontSize},
      {kTattooFont, "Colour", &t.fontColour},
      {kTattooFont, "Bold", &t.bold},
      {kTattooFont, "Underline", &t.underline},
      {kTattooFont, "Italic", &t.italic},
  };
}

// Merges the lambdas into one visitor, so std::visit chooses the lambda by the pointer type the
// binding holds.
template <class... Fs> struct TOverload : Fs... { using Fs::operator()...; };
// Spelled out for compilers without deduction for aggregates (clang 14, which
// builds the fuzz targets).
template <class... Fs> TOverload(Fs...) -> TOverload<Fs...>;

} // namespace

bool TSettings::Load(const QString &fileName) {
  // Without a file the defaults still reach the cipher, so the cipher is always set up after Load;
  // the return value only says whether the file existed.
  if (!QFileInfo::exists(fileName)) {
    ApplyCipherSettings(cipher);
    return false;
  }
  const TIniFile ini(fileName);
  // Each reader gets the field's own value as fallback, so a missing or unreadable key leaves the
  // default in place.
  for (const TBinding &b : Bindings(*this)) {
    const QString key = QLatin1String(b.key);
    std::visit(TOverload{
                   [&](bool *v) { *v = ReadFlagValue(ini, b.section, key, *v); },
                   [&](int *v) { *v = ini.ReadInteger(b.section, key, *v); },
                   [&](QString *v) { *v = ini.ReadString(b.section, key, *v); },
                   [&](QColor *v) { *v = ReadColourValue(ini, b.section, key, *v); },
               },
               b.field);
  }
  // ReadCipher must come before ApplyCipherSettings, or the cipher would get the defaults instead
  // of the file's keys.
  ReadNetwork(ini, network);
  ReadCipher(ini, cipher);
  ApplyCipherSettings(cipher);
  return true;
}

bool TSettings::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  // The file carries the web token: readable by its owner only.
  ini.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A copy, because Save is const while the bindings need mutable pointers, and because clearing
  // the account must not touch the live object.
  TSettings copy = *this;
  // The older single account has moved to the remembered accounts.
  copy.authUsername.clear();
  copy.authPassword.clear();
  // Unlike the network and cipher keys, every bound key is written, even when it holds its
  // default.
  for (const TBinding &b : Bindings(copy)) {
    const QString key = QLatin1String(b.key);
    std::visit(TOverload{
                   [&](bool *v) { ini.WriteBool(b.section, key, *v); },
                   [&](int *v) { ini.WriteInteger(b.section, key, *v); },
                   [&](QString *v) { WriteTextValue(ini, b.section, key, *v); },
                   [&](QColor *v) { WriteColourValue(ini, b.section, key, *v); },
               },
               b.field);
  }
  // These read from this object rather than the copy; the copy only differs in the account fields.
  WriteNetwork(ini, network);
  WriteCipher(ini, cipher);
  // The INI is built in memory up to here; the result of writing it is Save's result.
  return ini.UpdateFile();
}
