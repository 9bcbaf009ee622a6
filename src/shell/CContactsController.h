#pragma once
// TContactsController: the contact list of the messenger page. It takes the
// presence events of both server connections and the contact list reply, keeps
// the records, the indexes, the status history and the item models in step,
// fetches display pictures, and tells the rest of the program what it must
// know through its output callbacks (each skipped when unset).

#include "shell/CContactModel.h"
#include "shell/CContacts.h"
#include "shell/CPictureFetcher.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class TClock;
class THttpClient;
class TTimer;
struct TKivoraRPCBuddyResult;

class TContactsController {
public:
  static constexpr int kLastOnlineDelayMs = 5000; // tiGetLastOnline
  static constexpr int kLastOnlinePauseMs = 20;

  TContactsController(TClock &clock, THttpClient &http);
  ~TContactsController();

  // ---- state
  const TBuddyItemCollection &Buddies() const { return buddies_; }
  const TStatusItemCollection &History() const { return history_; }
  TContactModel &Model() { return *model_; }
  TStatusHistoryModel &HistoryModel() { return *historyModel_; }
  // "Online: 3/10".
  QString CounterText() const;
  // The web server ("host" or "host:port") of profile pages.
  void SetWebServer(const QString &hostAndPort) { webServer_ = hostAndPort; }

  // ---- view options (stored by the preferences); each redraws the tree
  void SetCompact(bool compact);
  void SetShowOffline(bool show);
  void SetDisplayPictures(bool on);
  bool Compact() const { return compact_; }
  bool ShowOffline() const { return showOffline_; }
  bool DisplayPictures() const { return displayPictures_; }
  // The partner of the current direct voice call (empty: none).
  void SetCallPartner(const QString &name) { model_->SetCallPartner(name); }

  // ---- events of the connections and the contact-list procedure
  void HandleBuddyResult(const TKivoraRPCBuddyResult &result);
  void HandleContactList(const QStringList &lines); // chat: "1"/"0" + name [1B status]
  void HandleContactOnline(const QString &name, const QString &pictureAddress,
                           const QString &pictureKind);
  void HandleContactOnlineEx(const QString &name, const QString &pictureAddress,
                             const QString &pictureKind);
  void HandleContactOffline(const QString &name);
  void HandleContactStatus(const QString &name, const QString &status);
  void HandleContactPicture(const QString &name, const QString &pictureAddress,
                            const QString &pictureKind);
  void HandleContactPictures(const QStringList &lines);
  void HandleContactRemoved(const QString &name);
  void HandleStatusHistory(const QStringList &lines);
  void HandleLastOnlineTimes(const QString &name, const QDateTime &time);
  void HandleProfileInfo(int profileNumber);
  void HandleOwnPictureChanged(const QString &pictureAddress, const QString &pictureKind);
  // The chat connection is up again: the history is refilled by the server.
  void HandleConnected();
  // A different user signs in: every record, index and the history go.
  void Clear();

  // ---- user actions
  // Searches the names; the placeholder or an empty text cancels.
  void Search(const QString &text);
  void CancelSearch();
  bool SearchActive() const;
  // "Remove Contact": checks the contact connection, asks, sends and removes.
  void RemoveContactByUser(const QString &name);
  // "View Profile" of the contact menu: the web server's profile page.
  void ViewProfilePage(const QString &name);
  QUrl ProfilePageUrl(const QString &name) const;
  // "View Profile" of the hover card and the history menu: asks the server.
  void RequestProfileInfo(const QString &name);
  void OpenConversationWith(const QString &name);
  // A person just added (or whose removal was undone): a record, offline and
  // without status, in the all-contacts index; the tree and counter follow.
  // Nothing changes when the person is already listed.
  void AddLocalContact(const QString &name);

  // ---- outputs
  // chat connection
  std::function<void()> RequestLastOnline;
  std::function<void()> ContactListLoaded;
  std::function<void(const QString &name)> RequestProfile;
  // contact connection
  std::function<void(const QString &name)> RemoveContact;
  std::function<void()> RequestStatusHistory;
  std::function<void()> RequestContactStates;
  std::function<bool()> ContactConnectionUp;
  // "get_contact_list" failed in transport or was aborted: call it again.
  std::function<void()> FetchContactListAgain;
  // conversation windows (the shell passes them on when one is open)
  std::function<void(const QString &name, bool online, const QString &status, bool force)>
      ConversationPresence;
  std::function<void(const QString &name, const QString &address, const QString &kind)>
      ConversationPicture;
  std::function<void(const QString &name)> OpenConversation;
  // the room window
  std::function<void()> RepaintRoomUsers;
  std::function<void(const QString &name)> RoomContactOnline;
  std::function<void(const QString &name)> RoomContactOffline;
  std::function<void(const QString &name)> RoomContactIdle;
  std::function<void(const QString &name)> RoomContactBack;
  // alerts
  std::function<void(const QString &name)> ContactOnlineAlert;
  std::function<void(const QString &name)> ContactOfflineAlert;
  // the own display picture arrived (the file) or is gone (empty)
  std::function<void(const QString &file)> OwnPictureReady;
  // the view
  std::function<void()> CounterChanged;
  std::function<void(bool searching)> SearchChanged;
  std::function<void(bool visible)> PictureProgress;    // paAvProg
  std::function<void(const QString &text)> ShowMessage; // box with OK
  std::function<void(const QString &text)> ShowError;   // error box with OK
  std::function<bool(const QString &question)> AskYesNo;
  std::function<void(const QUrl &url)> OpenBrowser;

private:
  void ContactCameOnline(const QString &name, const QString &pictureAddress,
                         const QString &pictureKind);
  void LoadBegin();
  TBuddyItem *LoadOne(const QString &name, const TParsedStatus &status, bool online);
  void LoadEnd();
  void DropRecord(const QString &name);
  void UpdateSource();
  void Counter();
  void AddHistory(const QString &name, const QString &status);
  void StartPictureFetching();
  void NextPicture();
  void PictureArrived(const QString &key, const QString &address, bool success,
                      const QString &path);
  QString WebUrl(const QString &pathAndQuery) const;

  TClock &clock_;
  TBuddyItemCollection buddies_;
  TBuddyIndexes indexes_;
  TStatusItemCollection history_;
  std::unique_ptr<TContactModel> model_;
  std::unique_ptr<TStatusHistoryModel> historyModel_;
  TPictureFetcher pictures_;
  TPictureFetcher ownPicture_;
  std::unique_ptr<TTimer> tiGetLastOnline_;
  std::unique_ptr<TTimer> tiLastOnlinePause_;
  QString webServer_ = QStringLiteral("127.0.0.1:8080");
  QString lastOnlineName_;  // the last name announced as online
  QString lastOfflineName_; // the last name announced as offline
  QString ownPictureFile_;
  // Contact key -> the picture address whose download failed. Kept across new
  // lists, so a failing address is not fetched again until it changes.
  QHash<QString, QString> failedPictures_;
  bool compact_ = false;
  bool showOffline_ = true;
  bool displayPictures_ = true;
};
