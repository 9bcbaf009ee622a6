#pragma once
// What kivora-localnet keeps about a room besides its members: the owner, the
// moderators, bans and voice bans, the private flag with the accounts let
// in, the rating and a bounded moderation log. Names are kept as spelled and
// compared without regard to letter case.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

enum class TRoomRole { Member, Moderator, Owner };

struct TRoomLogEntry {
  int code = 0; // 1 kick, 2 lock, 3 unlock, 4 adult, 5 general, 6 ban, 7 unban, 8 voice ban, 9 lift
  QString moderator;
  QString target;
  double time = 0; // server days
};

struct TRoomRules {
  static constexpr int kMaxLog = 200;

  QString owner;
  QStringList moderators;
  QStringList bans;
  QStringList voiceBans;
  bool isPrivate = false;
  QSet<QString> letIn; // name keys admitted while private
  bool adult = false;
  bool official = false;
  QString topic;
  QList<TRoomLogEntry> log; // oldest first

  TRoomRole RoleOf(const QString &account) const;
  // Whether the account may enter: not banned, and while private the owner,
  // a moderator or an account let in.
  bool Admits(const QString &account) const;
  void Log(const TRoomLogEntry &entry);

  // Adds or removes a name (letter case ignored); false when nothing changed.
  static bool AddName(QStringList &list, const QString &name);
  static bool RemoveName(QStringList &list, const QString &name);
  static bool HasName(const QStringList &list, const QString &name);
};

// An official room of the directory, from "rooms.txt".
struct TOfficialRoom {
  QString name;
  QString level;
  int category = 0;
  bool adult = false;
};

// "categories.txt" (id|name) and "rooms.txt" (name|level|category[|rating]);
// blank lines and lines starting with "#" are skipped.
QList<QPair<int, QString>> ReadCategoriesFile(const QString &path);
QList<TOfficialRoom> ReadOfficialRoomsFile(const QString &path);
