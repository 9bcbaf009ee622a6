#pragma once
// What kivora-localnet is started with, shared by the owner and every role.

#include "CServerConnection.h"
#include "shell/CUpdates.h"

#include <QHostAddress>
#include <QString>

#include <optional>

// The state file is written this long after the first change since the last write.
inline constexpr int kStateWriteMs = 1000;
// The largest display picture stored and served, and its largest side.
inline constexpr qint64 kMaxLocalPictureBytes = 1024 * 1024;
inline constexpr int kMaxLocalPictureSide = 4096;

struct TLocalNetOptions {
  QString dataDir;
  QHostAddress address = QHostAddress::LocalHost;
  // 0 takes a free port.
  quint16 webPort = 8080;
  quint16 chatPort = 7065;
  quint16 contactPort = 7064;
  // The file server's port (0 takes a free port); none: no file server, and
  // an accepted file offer fails.
  std::optional<quint16> filePort;
  // Blocks a file sender may have unacknowledged (1: one block per FileAck).
  int fileWindow = 1;
  // The voice server's port (0 takes a free port); none: no voice server,
  // and rooms name none. RoomJoined and RoomRights carry its address.
  std::optional<quint16> voicePort;
  // The port the voice server also takes for the main room "Kivora", whose
  // clients use their own setting for it (6102 by default) whatever the
  // rights say (0 takes a free port; none, or the voice port itself: the
  // voice port serves it).
  std::optional<quint16> mainVoicePort;
  // The video server's port (0 takes a free port); none: no video server, and
  // room rights name none.
  std::optional<quint16> videoPort;
  // Cams one viewer may watch at once (0: no limit).
  int maxCamViews = 0;
  // The release the update host announces ("/downloads/KVCurVer.dat"): the
  // client's own by default, so a client finds itself current; a newer one
  // has the client offer it (its package is "downloads/kvupd<number>.deb").
  int announcedRelease = kOwnRelease;
  // The room everybody meets in, where the demo account sits.
  QString lobby = QStringLiteral("Lobby");
  // The longest room post passed on; a longer one is dropped and logged.
  int maxRoomPostBytes = 500;
  // A room takes at most this many members; the next is told it is full.
  int maxRoomMembers = 1000;
  // Accounts load1 to loadN (each password equal to the name) for the load
  // tool, beside those of the accounts file.
  int loadAccounts = 0;
  // The demo account posts in the lobby about this often (0: never).
  int demoPostIntervalMs = 90000;
  // How long the demo account "types" before it answers.
  int demoReplyDelayMs = 1500;
  // For this long after the start the contact server is still "starting up":
  // it answers every add, accept, removal and denial with ContactActionRefused
  // and does nothing (0: ready at once).
  int contactWarmupMs = 0;
  // The sign-in and idle limits hold for the voice, video and file servers
  // too; each of those takes at most this many connections from one address.
  TConnectionLimits limits;
  int maxSideConnectionsPerAddress = 128;
  // A room passes posts on at this rate, counted in what they cost to deliver:
  // the sender's name and the text, times the room's members. A post passes
  // while the room's allowance is above zero and takes its cost from it (it
  // may go below zero); the allowance refills at roomBytesPerSecond up to
  // roomByteBurst. A post that does not pass is dropped for everyone, so a
  // busy room sheds its load where it starts instead of burying its readers.
  // Each member also has his share of the room's rate (the rate and the burst
  // divided by the members), charged for every post he makes: when the room's
  // allowance is spent, a post still passes while its sender's share is above
  // zero, so one member's flood never silences the others.
  qint64 roomBytesPerSecond = 1024 * 1024;
  qint64 roomByteBurst = 512 * 1024;
  // The room directory's feeds: served, served empty, or failing; and held
  // back this long (tests of a slow directory).
  enum class TFeedMode { Serve, Empty, Fail };
  TFeedMode feedMode = TFeedMode::Serve;
  int feedDelayMs = 0;
};

// The voice and video servers a room's rights name (empty: none).
struct TRoomServers {
  QString voiceHost, voicePort, videoHost, videoPort;
};
