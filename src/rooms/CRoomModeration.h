#pragma once
// TRoomModeration: the room's rights and the moderation commands the user is
// offered. It keeps the rights of the room the user is in (owner, privacy,
// moderators, voice bans, the voice and video servers), follows the server's
// moderation events (announcement lines, list and log answers, the room just
// created) and sends the moderation commands. It changes no right by itself:
// every change comes from the server's event, which is also where the server
// has checked that the sender may make it.

#include "protocol/CKivoraClient.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TRoomSession;
class TSessionSupervisor;
class TTimer;

// The moderation commands offered: the member menu's items, the "Room
// Moderation" button and the items of its menu.
struct TModOffers {
  bool kick = false;
  bool makeModerator = false;
  bool voiceBan = false;
  bool roomModeration = false; // the button
  bool setPrivate = false;
  bool setPublic = false;
  bool setAdult = false;
  bool setGeneral = false;
  bool banList = false;
  bool moderatorList = false;
  bool voiceBanList = false;
  bool autoGreet = false;
  bool autoGreetChecked = false;
  bool autoGreetEdit = false;
  bool viewLog = false;
  bool operator==(const TModOffers &) const = default;
};

enum class TModRole { Member, Moderator, Owner };
enum class TModList { Bans, Moderators, VoiceBans };

class TRoomModeration : public QObject {
  Q_OBJECT
public:
  static constexpr int kOwnVoiceBanDelayMs = 180;
  static constexpr int kCreatedDelayMs = 800;

  TRoomModeration(TSessionSupervisor &session, TRoomSession &room, QObject *parent = nullptr);
  ~TRoomModeration() override;

  // ---- state
  const TRoomRights &Rights() const { return rights_; }
  TModRole Role() const;
  const TModOffers &Offers() const { return offers_; }
  // Owner or moderator (underlined in the member list).
  bool IsModerator(const QString &name) const;
  bool IsVoiceBanned(const QString &name) const;
  bool IsOnModeratorList(const QString &name) const;
  // The saved auto-greet switch, read when the owner's items are offered.
  std::function<bool()> AutoGreetSwitch;

  // ---- member commands, on the selected member: the question asked and
  // what is sent on yes.
  struct TStep {
    QString question;
    std::function<void()> send;
  };
  TStep Kick(const QString &name);
  TStep ToggleModerator(const QString &name);
  TStep ToggleVoiceBan(const QString &name);
  // The captions of the two toggling items for this member.
  QString ModeratorCaption(const QString &name) const;
  QString VoiceBanCaption(const QString &name) const;

  // ---- the room moderation menu
  void SetPrivate(bool isPrivate);
  void SetRating(bool adult);
  void RequestList(TModList list);
  // Empties the log window (logCleared) and asks for the log.
  void RequestLog();

  // ---- the list windows
  // The error when the name is already in the window's list, else nothing,
  // and then the add command is sent.
  std::optional<QString> AddToList(TModList list, const QString &name, const QStringList &shown);
  static QString RemoveQuestion(TModList list, const QString &name);
  void RemoveFromList(TModList list, const QString &name);
  static QString ListCaption(TModList list);

  // The action text of a log entry, code 1 to 9 as the server numbers them;
  // any other code gives an empty text.
  static QString LogAction(int code, const QString &moderator, const QString &target);

  // ---- events (bound to the session's signals)
  void RightsReceived(const TRoomRights &rights);
  void PrivacyChanged(bool isPrivate);
  void RatingChanged(const QString &word);
  void ModeratorAdded(const QString &name);
  void ModeratorRemoved(const QString &name);
  void VoiceBanned(const QString &name);
  void VoiceUnbanned(const QString &name);
  void RoomCreated(const QString &room, bool isPrivate);
  // A new room: no rights, no command, until its rights arrive.
  void ClearRights();

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiOwnVoiceBan;
  std::unique_ptr<TTimer> tiRoomCreated;

signals:
  void offersChanged();
  void listReceived(TModList list, const QStringList &names);
  void logCleared();
  void logRow(const QDateTime &time, const QString &action);
  // The user's own voice ban, kOwnVoiceBanDelayMs after it arrived: voice
  // keys off.
  void ownVoiceBanned();

private:
  bool IsOwn(const QString &name) const;
  QString RoomName() const;
  void SetOffers(const TModOffers &offers);
  void OfferModeratorCommands(TModOffers &offers) const;
  void OfferPrivacy(TModOffers &offers) const;
  void PrivacyLine(bool isPrivate);
  void Line(const QString &html, const QString &icon = QStringLiteral("Information.png"));

  TSessionSupervisor &session_;
  TRoomSession &room_;
  TRoomRights rights_;
  TModOffers offers_;
  QString createdRoom_;
  bool createdPrivate_ = false;
};
