#pragma once
// "Preferences.ini" and the two block lists: the settings the preferences
// window owns (display filters, privacy, alerts, room and voice options,
// language, rendering engine). Read when the preferences window is created at
// start, written when it closes and when it is destroyed.
//
// The on/off settings are listed once in PreferenceFlags() with their file
// keys, the name of the check box that shows each in the preferences window
// ("frmPrefs") and its caption; the window builds its check boxes from that
// list and the language files translate them by those names.

#include "settings/CBlockList.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <vector>

// Who may do something (send a private message, call, send a file, invite,
// or whose conversations are archived).
enum class TWhoRule { Anyone, ContactsOnly, Nobody };

// The alert events that can play a sound, by their fixed index: the file key
// ("ContactOnline"), the text of the event's row in the sound list ("Contact
// Online") and the file played when the row names none ("Online.wav" in the
// "Alerts" folder).
inline constexpr int kAlertEventCount = 12;
struct TAlertEvent {
  QString key;
  QString rowText;
  QString defaultFile;
};
const std::array<TAlertEvent, kAlertEventCount> &AlertEvents();
const std::array<QString, kAlertEventCount> &AlertEventNames(); // the keys

struct TAlertSound {
  QString file; // empty: no sound chosen
  bool enabled = true;
  bool operator==(const TAlertSound &) const = default;
};

// The sound list of the preferences window: one checkable row per alert event,
// in the list's own order. An event is found by its row text, so a list
// without a row for an event simply has no sound for it.
class TAlertSoundList {
public:
  struct TRow {
    QString text;
    TAlertSound sound;
    bool operator==(const TRow &) const = default;
  };

  // The list as the preferences window builds it: "Contact Offline", "Contact
  // Online", then the events 2 to 11, every row checked and without a file.
  static TAlertSoundList Standard();

  int Count() const { return int(rows_.size()); }
  const TRow &At(int row) const { return rows_[size_t(row)]; }
  void Append(const QString &text, const TAlertSound &sound = {});
  // The row of the alert event (0 to 11), or nullptr when the list has none.
  TAlertSound *Find(int event);
  const TAlertSound *Find(int event) const;

  bool operator==(const TAlertSoundList &) const = default;

private:
  std::vector<TRow> rows_;
};

struct TPreferences {
  // [Display]
  QString limit = QStringLiteral("400"); // lines kept in chat views
  bool faces = true;
  bool sizes = true;
  bool colours = true;
  bool styles = true;
  bool fades = true;
  bool alts = true;
  bool userNameFades = true;
  bool userNameFBG = true;
  bool smilies = true;
  bool adultSmilies = false;
  bool tattoos = true;
  bool shadows = true;
  QString minSize = QStringLiteral("7");
  QString maxSize = QStringLiteral("17");
  bool alphaEnabled = false;
  int alphaVal = 255;
  QString renderingEngine = QStringLiteral("CEF");
  // [Privacy]
  TWhoRule pms = TWhoRule::ContactsOnly;
  TWhoRule calls = TWhoRule::ContactsOnly;
  TWhoRule files = TWhoRule::ContactsOnly;
  TWhoRule invites = TWhoRule::ContactsOnly;
  TWhoRule archives = TWhoRule::ContactsOnly; // Nobody: "Never Archive"
  bool reqShow = true;
  bool reqReject = false;
  // [General]
  bool idleTimer = true;
  QString idleTimerLimit = QStringLiteral("10");
  bool updateCheck = true;
  QString steamUserID;
  QString language = QStringLiteral("English");
  // [Alerts]
  TAlertSoundList alertSounds = TAlertSoundList::Standard();
  bool popupContactOnline = true;
  bool popupContactOffline = true;
  bool popupContactPM = true;
  bool shakeWindowBuzz = true;
  // [Chat]
  bool doubleClickIggy = false;
  bool vcBar = true;
  QColor vBorder = QColor(0x80, 0x80, 0x80);
  QColor vc1 = QColor(0xF4, 0xF4, 0xF4);
  QColor vc2 = QColor(0x00, 0x80, 0x00);
  QColor vc3 = QColor(0xFF, 0x00, 0x00);
  QColor vcHighlight = QColor(0xDD, 0xDD, 0xDD);
  bool vcHighlightOn = true;
  bool loudMicDetect = true;
  bool chatBuddyAlerts2 = false;
  bool autoVoice = true;
  bool autoVideo = false;
  bool idleMuteVoice = false;
  bool renderImmediately = true;
  // [Sys]
  QString overrideOS;
  // [Security]
  bool pmNoFilters = false;
  // [Blocking]
  bool loudBlock = false;
  bool loudUnblock = false;
  QString loudBlockMsg = QStringLiteral("<username> has been blocked.");
  QString loudUnblockMsg = QStringLiteral("<username> has been unblocked.");
  // [VoiceConfig]: written by the voice set-up, not by Save.
  int audioDeviceInID = -1; // -1: the voice client's default device
  int audioDeviceOutID = -1;
  // "BlockList.txt" and "AvatarBlockList.txt"
  TBlockList blockList;
  TBlockList avatarBlockList;

  // The main window's alpha: 255 (opaque) unless alpha is enabled, then the
  // stored value held to 180..255.
  int WindowAlpha() const;
  // The number of lines chat views keep.
  int LineLimit() const { return limit.toInt(); }

  // Reads the block lists and the file of the folder (missing files and
  // malformed values keep the defaults). Returns whether the file existed.
  bool Load(const QString &folder);
  // Writes the block lists, then every key except [VoiceConfig]; an alert
  // event's two keys only when the sound list has a row for it, so the keys
  // of an event without a row stay as the file has them. Returns false when
  // something could not be written; nothing is left half-written.
  [[nodiscard]] bool Save(const QString &folder) const;
  // Writes the [VoiceConfig] devices only.
  [[nodiscard]] bool SaveVoiceDevices(const QString &folder) const;

  bool operator==(const TPreferences &) const = default;
};

// One on/off preference: where it is stored and the check box that shows it.
struct TPreferenceFlag {
  const char *section;
  const char *key;
  bool TPreferences::*field;
  const char *controlName; // check box of the preferences window
  const char *caption;     // its English caption
};
std::span<const TPreferenceFlag> PreferenceFlags();

// The items of the preferences window's combo boxes; a stored text that is not
// an item (without regard to case) selects the default.
QStringList LimitItems();           // "200" ... "1000"
QStringList FontSizeItems();        // "7" ... "20"
QStringList RenderingEngineItems(); // "CEF", "SHDocVW"
QStringList IdleLimitItems();       // "5", "10", "15", "20"
