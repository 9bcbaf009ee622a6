/*
 * Reads and writes the preferences window's settings in "Preferences.ini", along with the two
 * block-list files. Load and Save walk the same tables (kFlags, kRules, kChatColours and the alert
 * events), so a row added to a table is both read and written; the single keys are handled one by
 * one in matching order. Alert sounds are reached through TAlertSoundList::Find, which maps an
 * event index to a row by its text, so both directions skip events the list has no row for. The
 * voice devices are read by Load but written only by SaveVoiceDevices.
 */
#include "settings/CPreferences.h"

#include "common/CIniFile.h"
#include "settings/UProgramFolder.h"
#include "settings/USettingValues.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {

const QString kDisplay = QStringLiteral("Display");
const QString kPrivacy = QStringLiteral("Privacy");
const QString kGeneral = QStringLiteral("General");
const QString kAlerts = QStringLiteral("Alerts");
const QString kChat = QStringLiteral("Chat");
const QString kSys = QStringLiteral("Sys");
const QString kSecurity = QStringLiteral("Security");
const QString kBlocking = QStringLiteral("Blocking");
const QString kVoiceConfig = QStringLiteral("VoiceConfig");

// Load, Save and SaveVoiceDevices all resolve these names inside the folder through
// FindFileNoCase, so reading and writing go to the same path.
const QString kPreferencesFile = QStringLiteral("Preferences.ini");
const QString kBlockListFile = QStringLiteral("BlockList.txt");
const QString kAvatarBlockListFile = QStringLiteral("AvatarBlockList.txt");

// One row per on/off setting. Load, Save and the preferences window (through PreferenceFlags) all
// walk this table, so a new check box needs only a row here and its field. The key is the file's
// spelling and can differ from the field name: "IdleTimer2" feeds idleTimer.
constexpr TPreferenceFlag kFlags[] = {
    {"Display", "Faces", &TPreferences::faces, "cbFaces", "Show Font Faces"},
    {"Display", "Sizes", &TPreferences::sizes, "cbSizes", "Show Font Sizes"},
    {"Display", "Colours", &TPreferences::colours, "cbColours", "Show Font Colours"},
    {"Display", "Styles", &TPreferences::styles, "cbStyles", "Show Font Styles"},
    {"Display", "Fades", &TPreferences::fades, "cbFades", "Show Font Blends"},
    {"Display", "Alts", &TPreferences::alts, "cbAlts", "Show Alt Colours"},
    {"Display", "UserNameFades", &TPreferences::userNameFades, "cbUserNameFades",
     "Show Username Blends"},
    {"Display", "UserNameFBG", &TPreferences::userNameFBG, "cbUserNameFBG",
     "Show Username Backgrounds"},
    {"Display", "Smilies", &TPreferences::smilies, "cbSmilies", "Show Emoticons"},
    {"Display", "AdultSmilies", &TPreferences::adultSmilies, "cbAdultSmilies",
     "Show Adult Emoticons"},
    {"Display", "Tattoos", &TPreferences::tattoos, "cbTattoos", "Show Tattoos"},
    {"Display", "Shadows", &TPreferences::shadows, "cbShadows", "Show Text Shadows"},
    {"Display", "AlphaEnabled", &TPreferences::alphaEnabled, "cbAlphaEnabled",
     "Enable Alpha Transparency:"},
    {"Privacy", "ReqShow", &TPreferences::reqShow, "cbReqShow", "Show Me Requests"},
    {"Privacy", "ReqReject", &TPreferences::reqReject, "cbReqReject",
     "Automatically Reject Requests"},
    {"General", "IdleTimer2", &TPreferences::idleTimer, "cbIdle", "Show me as Idle after:"},
    {"General", "UpdateCheck", &TPreferences::updateCheck, "cbUpdateCheck",
     "Always check whether I have the latest Kivora Messenger on start"},
    {"Alerts", "PopupContactOnline", &TPreferences::popupContactOnline, "cbPopupContactOnline",
     "Popup Alert when Contact comes Online"},
    {"Alerts", "PopupContactOffline", &TPreferences::popupContactOffline, "cbPopupContactOffline",
     "Popup Alert when Contact goes Offline"},
    {"Alerts", "PopupContactPM", &TPreferences::popupContactPM, "cbPopupContactPM",
     "Popup Alert when you receive a Message"},
    {"Alerts", "ShakeWindowBuzz", &TPreferences::shakeWindowBuzz, "cbShakeWindowBuzz",
     "Shake Window Upon Buzz Alert!"},
    {"Chat", "DoubleClickIggy", &TPreferences::doubleClickIggy, "cbDoubleClickIggy",
     "Double clicking a user in the list toggles ignore state"},
    {"Chat", "VCBar", &TPreferences::vcBar, "cbVCBar", "Show Custom User Colours"},
    {"Chat", "VCHighlightOn", &TPreferences::vcHighlightOn, "cbVCHighlightOn",
     "Highlight keyed up users:"},
    {"Chat", "LoudMicDetect", &TPreferences::loudMicDetect, "cbLoudMicDetect",
     "Loud Mic Detection"},
    {"Chat", "ChatBuddyAlerts2", &TPreferences::chatBuddyAlerts2, "cbChatBuddyAlerts",
     "Display Contact Notifications in Chat Screen"},
    {"Chat", "AutoVoice", &TPreferences::autoVoice, "cbAutoVoice",
     "Automatically connect to Voice Chat on chat join"},
    {"Chat", "AutoVideo", &TPreferences::autoVideo, "cbAutoVideo",
     "Automatically connect to Video Chat on chat join"},
    {"Chat", "IdleMuteVoice", &TPreferences::idleMuteVoice, "cbIdleMuteVoice",
     "Auto Mute Voice during Idle times"},
    {"Chat", "RenderImmediately", &TPreferences::renderImmediately, "cbRenderImmediately",
     "Render chat text immediately rather than waiting for echo back"},
    {"Security", "PMNoFilters", &TPreferences::pmNoFilters, "cbPMNoFilters",
     "Disable all private message text filters"},
    {"Blocking", "LoudBlock", &TPreferences::loudBlock, "cbLoudBlock", "Message On Block:"},
    {"Blocking", "LoudUnblock", &TPreferences::loudUnblock, "cbLoudUnblock", "Message On Unblock:"},
};

// A rule kept as three radio-button flags: "<Prefix>Anyone",
// "<Prefix>ContactsOnly" and the "nobody" key.
struct TRuleKeys {
  const char *anyone;
  const char *contactsOnly;
  const char *nobody;
  TWhoRule TPreferences::*field;
};
// Each row carries the three keys exactly as the file spells them, so the archive rule's third key
// is "ArchiveNever".
constexpr TRuleKeys kRules[] = {
    {"PMsAnyone", "PMsContactsOnly", "PMsNobody", &TPreferences::pms},
    {"CallsAnyone", "CallsContactsOnly", "CallsNobody", &TPreferences::calls},
    {"FilesAnyone", "FilesContactsOnly", "FilesNobody", &TPreferences::files},
    {"InvitesAnyone", "InvitesContactsOnly", "InvitesNobody", &TPreferences::invites},
    {"ArchivesAnyone", "ArchivesContactsOnly", "ArchiveNever", &TPreferences::archives},
};

struct TColourKey {
  const char *key;
  QColor TPreferences::*field;
};
const TColourKey kChatColours[] = {
    {"VBorder", &TPreferences::vBorder},
    {"VC1", &TPreferences::vc1},
    {"VC2", &TPreferences::vc2},
    {"VC3", &TPreferences::vc3},
    {"VCHighlight", &TPreferences::vcHighlight},
};

// Counts from 'from' up to 'to' inclusive: (200, 1000, 200) gives "200", "400", "600", "800",
// "1000" and (5, 20, 5) gives "5", "10", "15", "20". A 'from' above 'to' gives an empty list.
QStringList NumberItems(int from, int to, int step) {
  QStringList items;
  for (int n = from; n <= to; n += step)
    items << QString::number(n);
  return items;
}

// The three flags are radio buttons set in file order: a later one that is on
// wins over an earlier one. When none is on the designed choice stays, so a
// rule always has an answer.
TWhoRule ReadRule(const TIniFile &ini, const TRuleKeys &keys, TWhoRule def) {
  TWhoRule rule = def;
  const std::pair<const char *, TWhoRule> choices[] = {{keys.anyone, TWhoRule::Anyone},
                                                       {keys.contactsOnly, TWhoRule::ContactsOnly},
                                                       {keys.nobody, TWhoRule::Nobody}};
  // Each key's fallback is whether it matches the rule so far, so a missing key neither sets nor
  // clears the choice. Trace with def ContactsOnly and a file holding only PMsAnyone=True and
  // PMsNobody=True: Anyone sets Anyone; the missing ContactsOnly key falls back to false, so
  // Anyone stays; Nobody is True, so the result is Nobody.
  for (const auto &[key, value] : choices)
    if (ReadFlagValue(ini, kPrivacy, QLatin1String(key), rule == value))
      rule = value;
  return rule;
}

// All three keys are written with exactly one of them True, so ReadRule reads the same rule back,
// whatever the file held before.
void WriteRule(TIniFile &ini, const TRuleKeys &keys, TWhoRule rule) {
  ini.WriteBool(kPrivacy, QLatin1String(keys.anyone), rule == TWhoRule::Anyone);
  ini.WriteBool(kPrivacy, QLatin1String(keys.contactsOnly), rule == TWhoRule::ContactsOnly);
  ini.WriteBool(kPrivacy, QLatin1String(keys.nobody), rule == TWhoRule::Nobody);
}

} // namespace

// Built once, on the first call. Its order fixes the event numbers that TAlertSoundList::Find and
// the Load and Save loops index by, so reordering it moves every event's keys and rows.
const std::array<TAlertEvent, kAlertEventCount> &AlertEvents() {
  static const std::array<TAlertEvent, kAlertEventCount> events = {{
      {QStringLiteral("ContactOnline"), QStringLiteral("Contact Online"),
       QStringLiteral("Online.wav")},
      {QStringLiteral("ContactOffline"), QStringLiteral("Contact Offline"),
       QStringLiteral("Offline.wav")},
      {QStringLiteral("FileTransferFail"), QStringLiteral("File Transfer Fail"),
       QStringLiteral("FileTransferFail.wav")},
      {QStringLiteral("FileTransferSuccess"), QStringLiteral("File Transfer Successful"),
       QStringLiteral("FileTransferSuccessful.wav")},
      {QStringLiteral("HangUpCall"), QStringLiteral("Hang Up Call"), QStringLiteral("HangUp.wav")},
      {QStringLiteral("CallRingTone"), QStringLiteral("Incoming Call Ring Tone"),
       QStringLiteral("Ringtone.wav")},
      {QStringLiteral("IncomingFileTransferRequest"),
       QStringLiteral("Incoming File Transfer Request"), QStringLiteral("FileTransfer.wav")},
      {QStringLiteral("IncomingPrivateMessage"), QStringLiteral("Incoming Private Message"),
       QStringLiteral("PM.wav")},
      {QStringLiteral("OutgoingCallRinging"), QStringLiteral("Outgoing Call Ringing"),
       QStringLiteral("Ringing.wav")},
      {QStringLiteral("Buzz"), QStringLiteral("Buzz Alert"), QStringLiteral("Buzz.wav")},
      {QStringLiteral("KeyUp"), QStringLiteral("Mic Lock Shortcut"), QStringLiteral("KeyUp.wav")},
      {QStringLiteral("KeyOff"), QStringLiteral("Mic Unlock Shortcut"),
       QStringLiteral("KeyOff.wav")},
  }};
  return events;
}

const std::array<QString, kAlertEventCount> &AlertEventNames() {
  // Holds only the key of each event, copied once from AlertEvents on first use and then returned
  // by reference.
  static const std::array<QString, kAlertEventCount> names = [] {
    std::array<QString, kAlertEventCount> keys;
    for (int i = 0; i < kAlertEventCount; ++i)
      keys[size_t(i)] = AlertEvents()[size_t(i)].key;
    return keys;
  }();
  return names;
}

TAlertSoundList TAlertSoundList::Standard() {
  TAlertSoundList list;
  // "Contact Offline" comes first, then "Contact Online", then the rest in
  // event order.
  list.Append(AlertEvents()[1].rowText);
  list.Append(AlertEvents()[0].rowText);
  for (int i = 2; i < kAlertEventCount; ++i)
    list.Append(AlertEvents()[size_t(i)].rowText);
  return list;
}

void TAlertSoundList::Append(const QString &text, const TAlertSound &sound) {
  rows_.push_back({text, sound});
}

// The index is checked before AlertEvents is indexed, so an out-of-range event gives nullptr just
// like an event without a row. If two rows share a text, the first one wins.
const TAlertSound *TAlertSoundList::Find(int event) const {
  if (event < 0 || event >= kAlertEventCount)
    return nullptr;
  const QString &text = AlertEvents()[size_t(event)].rowText;
  for (const TRow &row : rows_)
    if (row.text == text)
      return &row.sound;
  return nullptr;
}

TAlertSound *TAlertSoundList::Find(int event) {
  // The search is the const overload's; the row it finds belongs to this non-const list, so it is
  // handed back writable.
  return const_cast<TAlertSound *>(std::as_const(*this).Find(event));
}

std::span<const TPreferenceFlag> PreferenceFlags() {
  return kFlags;
}

QStringList LimitItems() {
  return NumberItems(200, 1000, 200);
}
QStringList FontSizeItems() {
  return NumberItems(7, 20, 1);
}
QStringList RenderingEngineItems() {
  return {QStringLiteral("CEF"), QStringLiteral("SHDocVW")};
}
QStringList IdleLimitItems() {
  return NumberItems(5, 20, 5);
}

// The value is held to 180..255 here as well as in Load, because alphaVal is a public field that
// can be set directly. With alpha enabled and alphaVal 100 this gives 180; with alpha disabled it
// gives 255, whatever alphaVal holds.
int TPreferences::WindowAlpha() const {
  return alphaEnabled ? std::clamp(alphaVal, 180, 255) : 255;
}

bool TPreferences::Load(const QString &folder) {
  // The block lists are read before the existence check, so they load even when Preferences.ini is
  // missing; a false result speaks only of that file.
  blockList.Load(FindFileNoCase(folder, kBlockListFile));
  avatarBlockList.Load(FindFileNoCase(folder, kAvatarBlockListFile));

  const QString fileName = FindFileNoCase(folder, kPreferencesFile);
  if (!QFileInfo::exists(fileName))
    return false;
  const TIniFile ini(fileName);

  // Each flag's current value is its fallback, so a missing key leaves the value set by the member
  // initialisers.
  for (const TPreferenceFlag &flag : kFlags)
    this->*flag.field =
        ReadFlagValue(ini, QLatin1String(flag.section), QLatin1String(flag.key), this->*flag.field);

  limit = ReadComboValue(ini, kDisplay, QStringLiteral("Limit"), LimitItems(), limit);
  minSize = ReadComboValue(ini, kDisplay, QStringLiteral("MinSize"), FontSizeItems(), minSize);
  maxSize = ReadComboValue(ini, kDisplay, QStringLiteral("MaxSize"), FontSizeItems(), maxSize);
  // The track bar holds 180..255; a stored value outside is held to it.
  alphaVal = std::clamp(ini.ReadInteger(kDisplay, QStringLiteral("AlphaVal"), alphaVal), 180, 255);
  // Unlike the other combo boxes, the fallback here is the first item, "CEF", not the current
  // value, so an unknown engine name resets to "CEF".
  renderingEngine = ReadComboValue(ini, kDisplay, QStringLiteral("RenderingEngine"),
                                   RenderingEngineItems(), RenderingEngineItems().front());

  // The current rule is passed as the default, so a rule whose three keys are all absent or all
  // off keeps its initial ContactsOnly.
  for (const TRuleKeys &rule : kRules)
    this->*rule.field = ReadRule(ini, rule, this->*rule.field);

  idleTimerLimit = ReadComboValue(ini, kGeneral, QStringLiteral("IdleTimerLimit2"),
                                  IdleLimitItems(), idleTimerLimit);
  steamUserID = ini.ReadString(kGeneral, QStringLiteral("SteamUserID"), steamUserID);
  language = ini.ReadString(kGeneral, QStringLiteral("Language"), language);

  // Events are visited by index, but each sound is found by its row text, so an event with no row
  // is skipped. Each event uses two keys, its name and that name plus "Enabled", such as
  // "ContactOnline" and "ContactOnlineEnabled".
  for (int i = 0; i < kAlertEventCount; ++i) {
    TAlertSound *sound = alertSounds.Find(i);
    if (!sound)
      continue;
    const QString &name = AlertEventNames()[size_t(i)];
    sound->file = ini.ReadString(kAlerts, name, sound->file);
    sound->enabled = ReadFlagValue(ini, kAlerts, name + QLatin1String("Enabled"), sound->enabled);
  }

  for (const TColourKey &colour : kChatColours)
    this->*colour.field =
        ReadColourValue(ini, kChat, QLatin1String(colour.key), this->*colour.field);

  overrideOS = ini.ReadString(kSys, QStringLiteral("OverrideOS"), overrideOS);
  loudBlockMsg = ini.ReadString(kBlocking, QStringLiteral("LoudBlockMsg"), loudBlockMsg);
  loudUnblockMsg = ini.ReadString(kBlocking, QStringLiteral("LoudUnblockMsg"), loudUnblockMsg);

  // Read here although Save never writes these keys; only SaveVoiceDevices does.
  audioDeviceInID =
      ini.ReadInteger(kVoiceConfig, QStringLiteral("AudioDeviceInID"), audioDeviceInID);
  audioDeviceOutID =
      ini.ReadInteger(kVoiceConfig, QStringLiteral("AudioDeviceOutID"), audioDeviceOutID);
  return true;
}

bool TPreferences::Save(const QString &folder) const {
  // Each save call comes before "&& ok", so an earlier failure never short-circuits a later write;
  // ok ends false if any of the writes failed.
  bool ok = blockList.Save(FindFileNoCase(folder, kBlockListFile));
  ok = avatarBlockList.Save(FindFileNoCase(folder, kAvatarBlockListFile)) && ok;

  // Only the keys written below are set on this ini. The [VoiceConfig] keys, and the keys of
  // events without a row, are left as the file has them when UpdateFile writes it back.
  TIniFile ini(FindFileNoCase(folder, kPreferencesFile));
  for (const TPreferenceFlag &flag : kFlags)
    ini.WriteBool(QLatin1String(flag.section), QLatin1String(flag.key), this->*flag.field);

  WriteTextValue(ini, kDisplay, QStringLiteral("Limit"), limit);
  WriteTextValue(ini, kDisplay, QStringLiteral("MinSize"), minSize);
  WriteTextValue(ini, kDisplay, QStringLiteral("MaxSize"), maxSize);
  // AlphaVal is written as a number as it is held, and Load clamps it again on reading.
  ini.WriteInteger(kDisplay, QStringLiteral("AlphaVal"), alphaVal);
  WriteTextValue(ini, kDisplay, QStringLiteral("RenderingEngine"), renderingEngine);

  for (const TRuleKeys &rule : kRules)
    WriteRule(ini, rule, this->*rule.field);

  WriteTextValue(ini, kGeneral, QStringLiteral("IdleTimerLimit2"), idleTimerLimit);
  WriteTextValue(ini, kGeneral, QStringLiteral("SteamUserID"), steamUserID);
  WriteTextValue(ini, kGeneral, QStringLiteral("Language"), language);

  // This loop mirrors the Load loop key for key, so each row's file and its enabled flag
  // round-trip.
  for (int i = 0; i < kAlertEventCount; ++i) {
    const TAlertSound *sound = alertSounds.Find(i);
    if (!sound)
      continue; // no row for the event: its keys stay as they are
    const QString &name = AlertEventNames()[size_t(i)];
    WriteTextValue(ini, kAlerts, name, sound->file);
    ini.WriteBool(kAlerts, name + QLatin1String("Enabled"), sound->enabled);
  }

  for (const TColourKey &colour : kChatColours)
    WriteColourValue(ini, kChat, QLatin1String(colour.key), this->*colour.field);

  WriteTextValue(ini, kSys, QStringLiteral("OverrideOS"), overrideOS);
  WriteTextValue(ini, kBlocking, QStringLiteral("LoudBlockMsg"), loudBlockMsg);
  WriteTextValue(ini, kBlocking, QStringLiteral("LoudUnblockMsg"), loudUnblockMsg);
  // UpdateFile also comes before "&& ok", so the ini is written even when a block list failed.
  return ini.UpdateFile() && ok;
}

// Uses the same file as Save but sets only the two device keys, so the voice set-up can store its
// devices without writing the other preferences.
bool TPreferences::SaveVoiceDevices(const QString &folder) const {
  TIniFile ini(FindFileNoCase(folder, kPreferencesFile));
  ini.WriteInteger(kVoiceConfig, QStringLiteral("AudioDeviceInID"), audioDeviceInID);
  ini.WriteInteger(kVoiceConfig, QStringLiteral("AudioDeviceOutID"), audioDeviceOutID);
  return ini.UpdateFile();
}
