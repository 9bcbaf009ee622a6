#pragma once
// "Settings.ini": the settings the main window owns (account, window
// placement, formatting, contact-list view, connection ports), plus the
// network addresses and protocol keys that are settings with built-in
// defaults. Read once when the main window is created, written in full when
// the program exits.
//
// Sections beyond the main window's own:
//   [Network]  host[:port] of each server the program asks; a missing port
//              means 80 for web hosts and 7065 for the chat server. Defaults
//              point at kivora-localnet on this machine: web hosts
//              127.0.0.1:8080 (a port that needs no privileges), the chat
//              server 127.0.0.1:7065.
//                LocatorPrimary, LocatorAlternate  the two server locators
//                FallbackChatServer                used when both locators fail
//                GatekeeperPrimary, GatekeeperAlternate
//                WebServer       pictures, profiles, remote procedures
//                FeedServer      room directory feeds
//                UpdateHost      release check and downloads
//                SteamCommunity  base address (http or https) of the public
//                                game-profile site the Steam status reads;
//                                the Steam user ID goes only there
//                Translator      "network" (the web server's translation
//                                page), "libretranslate" (a self-hosted
//                                translation server) or "none"
//                TranslateServer address of that server (http(s)://host:port)
//                TranslateApiKey its key, when it asks for one
//                MainRoomVoicePort  the voice server's port in the main room
//                                "Kivora", where the room's rights are not
//                                asked (default 6102)
//   [Advanced] protocol keys the network uses by default:
//                DefaultKeyString  key string of connections without a
//                                  session key (default: the network's own)
//                MachineKeyTable   seven comma-separated words of at least
//                                  three characters that make the key for
//                                  remembered passwords where the machine has
//                                  no /etc/machine-id
//                ArchiveKey        key string of the private-message archive
//                                  (default: the one archives have always
//                                  been written with)
// These two sections are written only when they differ from the defaults, so
// a later build can move the defaults.

#include "settings/UHostPort.h"
#include "settings/UWindowPlacement.h"

#include <QColor>
#include <QString>
#include <QStringList>

struct TFormattingSettings {
  QColor colour = QColor(0, 0, 0);
  QString blendSelection;
  bool chunkyBlend = false;
  bool blend = true;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QString fontSize = QStringLiteral("10");
  QString fontName = QStringLiteral("Arial");
  bool custCol = false;
  bool specEff = false;
  bool usernameFade = false;
  QColor usernameFadeFrom = QColor(0x80, 0x00, 0x80);
  QColor usernameFadeTo = QColor(0xC0, 0xC0, 0xC0);
  QString usernameBG;
  bool usernameBGOn = false;
  bool usernameShadowEnabled = false;
  QString userShadowType;
  QColor userShadowColour = QColor(0, 0, 0);
  bool operator==(const TFormattingSettings &) const = default;
};

struct TTattooSettings {
  bool enabled = false;
  QString str = QStringLiteral("a");
  QString fontName = QStringLiteral("Webdings");
  int fontSize = 14;
  QColor fontColour = QColor(0x11, 0x47, 0x89);
  bool bold = true;
  bool underline = false;
  bool italic = false;
  bool operator==(const TTattooSettings &) const = default;
};

inline constexpr quint16 kDefaultWebPort = 80;
inline constexpr quint16 kDefaultChatPort = 7065;
inline constexpr quint16 kDefaultContactPort = 7064;
inline constexpr quint16 kDefaultMainRoomVoicePort = 6102;

struct TNetworkSettings {
  THostPort locatorPrimary{QStringLiteral("127.0.0.1"), 8080};
  THostPort locatorAlternate{QStringLiteral("127.0.0.1"), 8080};
  THostPort fallbackChatServer{QStringLiteral("127.0.0.1"), kDefaultChatPort};
  THostPort gatekeeperPrimary{QStringLiteral("127.0.0.1"), 8080};
  THostPort gatekeeperAlternate{QStringLiteral("127.0.0.1"), 8080};
  THostPort webServer{QStringLiteral("127.0.0.1"), 8080};
  THostPort feedServer{QStringLiteral("127.0.0.1"), 8080};
  THostPort updateHost{QStringLiteral("127.0.0.1"), 8080};
  QString steamCommunity = QStringLiteral("https://steamcommunity.com");
  QString translator = QStringLiteral("network");
  QString translateServer;
  QString translateApiKey;
  quint16 mainRoomVoicePort = kDefaultMainRoomVoicePort;
  bool operator==(const TNetworkSettings &) const = default;
};

inline constexpr char kBuiltInArchiveKey[] = "qwmtpa71z";

struct TCipherSettings {
  TCipherSettings();
  QString defaultKeyString;
  QStringList machineKeyTable;
  QString archiveKey = QLatin1String(kBuiltInArchiveKey);
  bool operator==(const TCipherSettings &) const = default;
};

// Makes the cipher use the key settings: the default key string at once, and
// the machine key rebuilt from /etc/machine-id or, without it, the table.
// Must run before remembered passwords are read.
void ApplyCipherSettings(const TCipherSettings &cipher);

struct TSettings {
  // [Auth]: the older single remembered account, read for migration and
  // always written back empty.
  QString authUsername;
  QString authPassword;
  bool autoLogin = false;
  bool invisible = false;
  // [Display]
  QString skin = QStringLiteral("BlueBrilliant");
  // [Main]
  QString status = QStringLiteral("Available");
  int mainTop = kNoSavedPosition;  // "AX"
  int mainLeft = kNoSavedPosition; // "AY"
  int mainWidth = 0;               // 0: the window's designed size
  int mainHeight = 0;
  QString token; // kept in its stored (Base64) form and written back unchanged
  TFormattingSettings formatting;
  // [Sound]
  int micVolume = 500;
  int soundVolume = 250;
  // [FileSend]
  QString lastOpenLocation;
  QString lastSendLocation;
  // [PMLocation]: the last closed conversation window; 0 means none.
  int pmTop = 0;
  int pmLeft = 0;
  int pmWidth = 0;
  int pmHeight = 0;
  // [Contacts]
  bool compactList = false;
  bool showOffline = true;
  bool displayPics = true;
  // [Connection]
  QString callPort = QStringLiteral("9515");
  QString ftPort = QStringLiteral("9517");
  bool upnp = true;
  bool staticPorts = false;
  // [AG]
  QString autoGreetMessage;
  bool autoGreetOn = false;
  // [Tattoo], [TattooFont]
  TTattooSettings tattoo;
  TNetworkSettings network;
  TCipherSettings cipher;

  // Reads the file when it exists; every missing or malformed value keeps
  // the value the object already holds (its default). Then applies the
  // cipher settings. Returns whether the file existed.
  bool Load(const QString &fileName);
  // Writes every key, keeping what else the file holds. Returns false when the
  // file could not be written (the old file is then left whole).
  [[nodiscard]] bool Save(const QString &fileName) const;

  // The placement of the main window designed at the given geometry.
  QPoint MainWindowPosition(const QRect &designed, const QList<QRect> &screens) const {
    return PlacedPosition(mainTop, mainLeft, designed, screens);
  }

  bool operator==(const TSettings &) const = default;
};
