#pragma once
// TKivoraCMClient: the contact connection. The same frames, cipher and key
// exchange as the chat connection, a shorter sign-in (user name and password,
// no machine description), and only contacts and presence: the own status text,
// contact requests, contacts coming and going, pictures. It never reconnects by
// itself; the shell drives reconnection from OnReconnectWanted.

#include "protocol/CFrameSession.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace CmOpcode {
// Commands.
inline constexpr std::uint8_t SignIn = 0xBA;
inline constexpr std::uint8_t AddContact = 0x55;
inline constexpr std::uint8_t RemoveContact = 0x58;
inline constexpr std::uint8_t DenyContactRequest = 0x57;
inline constexpr std::uint8_t SetStatus = 0x31;
inline constexpr std::uint8_t PictureChanged = 0x84;
inline constexpr std::uint8_t RequestStatusHistory = 0x95;
inline constexpr std::uint8_t RequestContactStates = 0x9E;
// Server messages.
inline constexpr std::uint8_t ServerPoke = 0x19;
inline constexpr std::uint8_t ContactRequestDenied = 0x57;
inline constexpr std::uint8_t ContactListFull = 0x61;
inline constexpr std::uint8_t ContactRequestReceived = 0x62;
inline constexpr std::uint8_t ContactAddFailed = 0x63;
inline constexpr std::uint8_t ContactStatus = 0x66;
inline constexpr std::uint8_t ContactList = 0x67;
inline constexpr std::uint8_t ContactPicture = 0x84;
inline constexpr std::uint8_t OwnPictureChanged = 0x86;
inline constexpr std::uint8_t ContactRemoved = 0x93;
inline constexpr std::uint8_t StatusHistory = 0x95;
inline constexpr std::uint8_t LoggedInElsewhere = 0xA1;
inline constexpr std::uint8_t CmLoginAccepted = 0xBA;
inline constexpr std::uint8_t ContactOnlineEx = 0xBB;
inline constexpr std::uint8_t ContactOffline = 0xBC;
inline constexpr std::uint8_t ContactListChanged = 0xBE;
inline constexpr std::uint8_t ContactActionRefused = 0xBF;
} // namespace CmOpcode

class TKivoraCMClient : public TFrameSession {
public:
  static constexpr const char *kDefaultPort = "7064";

  explicit TKivoraCMClient(TClock &clock, std::unique_ptr<TClientSocket> socket = nullptr);

  // Ignored while connected. An empty port means the default port.
  void Login(const QString &userName, const QString &password, const QString &port,
             const QString &serverAddress);

  void AddContact(const QString &userName, const QString &requestMessage);
  void RemoveContact(const QString &userName);
  void DenyContactRequest(const QString &userName);
  // Any status mentioning "idle" goes out as "Idle"; none, "Available" and "-"
  // go out as "-". With skipIfUnchanged, a status equal (case ignored) to the
  // last one sent, compared before that mapping, is not sent again.
  void SetStatus(const QString &status, bool skipIfUnchanged);
  void PictureChanged();
  void RequestStatusHistory();
  void RequestContactStates();
  const QString &LastStatusSent() const { return lastStatusSent_; }

  TSignal OnServerPoke;
  TNameEvent OnContactRequestDenied;
  TSignal OnContactListFull;
  TPairEvent OnContactRequestReceived; // requester, message
  TNameEvent OnContactAddFailed;
  TPairEvent OnContactStatus; // user, status
  TLinesEvent OnContactList;
  TTripleEvent OnContactPicture;  // user, picture id, picture kind
  TPairEvent OnOwnPictureChanged; // picture id, picture kind
  TNameEvent OnContactRemoved;
  TLinesEvent OnStatusHistory;
  TSignal OnLoggedInElsewhere;
  TSignal OnCmLoginAccepted;
  TTripleEvent OnContactOnlineEx; // user, picture id, picture kind (empty when not sent)
  TNameEvent OnContactOffline;
  TSignal OnContactListChanged;
  TPairEvent OnContactActionRefused; // action word ("accept", "add", "remove", "deny"), user

protected:
  void SendSignIn() override;

private:
  void RegisterHandlers();

  QString userName_;
  QString password_;
  QString lastStatusSent_;
};
