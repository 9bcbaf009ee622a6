#pragma once
// TContactsController: the contact list of the messenger page. It takes the
// presence events of both server connections and the contact list reply, keeps
// the records, the indexes, the status history and the item models in step,
// fetches display pictures, and tells the rest of the program what it must
// know. What several windows hear (presence for conversations and the room,
// alerts, the own picture, the counter) are Qt signals, so a second listener
// never replaces the first; requests to the connections, questions and boxes
// have one owner and are callbacks, each skipped when unset.
//
// A long contact list is read a slice of contacts at a time between turns of
// the event loop, into new records that replace the old ones in one step at
// the end; the events that arrive meanwhile wait and are applied, in order,
// right after; the replaced records are freed a slice at a time. A list of up
// to kLoadSlice contacts is read at once.

#include "shell/CContactModel.h"
#include "shell/CContactPictures.h"
#include "shell/CContacts.h"
#include "shell/CPictureFetcher.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class TClock;
class THttpClient;
class TTimer;
struct TKivoraRPCBuddyResult;

class TContactsController : public QObject {
  Q_OBJECT
public:
  static constexpr int kLastOnlineDelayMs = 5000; // tiGetLastOnline
  static constexpr int kLastOnlinePauseMs = 20;
  // Contacts read per turn of the event loop, and the pause between turns;
  // replaced records freed per turn.
  static constexpr int kLoadSlice = 500;
  static constexpr int kLoadStepMs = 1;
  static constexpr int kRetireSlice = 2000;
  static constexpr int kMergeSlice = 10000; // records sorted or numbered per turn

  TContactsController(TClock &clock, THttpClient &http, QObject *parent = nullptr);
  ~TContactsController() override;

  // ---- state
  const TBuddyItemCollection &Buddies() const { return buddies_; }
  const TStatusItemCollection &History() const { return history_; }
  TContactModel &Model() { return *model_; }
  TStatusHistoryModel &HistoryModel() { return *historyModel_; }
  // "Online: 3/10".
  QString CounterText() const;
  // A long list is being read; the records shown are still the previous ones.
  bool ListLoading() const { return load_ != nullptr; }
  // A list is being read or the records it replaced are still being freed.
  bool ListWorkPending() const { return load_ != nullptr || !retired_.empty(); }
  // The web server ("host" or "host:port") of profile pages.
  void SetWebServer(const QString &hostAndPort) { webServer_ = hostAndPort; }

  // ---- view options (stored by the preferences); each redraws the tree
  void SetCompact(bool compact);
  void SetShowOffline(bool show);
  void SetDisplayPictures(bool on);
  bool Compact() const { return compact_; }
  bool ShowOffline() const { return showOffline_; }
  bool DisplayPictures() const { return displayPictures_; }
  // The downloaded own display picture; empty: none.
  const QString &OwnPictureFile() const { return pictures_->OwnPictureFile(); }
  // The partner of the current direct voice call (empty: none).
  void SetCallPartner(const QString &name) { model_->SetCallPartner(name); }

  // ---- events of the connections and the contact-list procedure
  // A reply handed over whole costs nothing; a copy touches every text of it.
  void HandleBuddyResult(const TKivoraRPCBuddyResult &result);
  void HandleBuddyResult(TKivoraRPCBuddyResult &&result);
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
  // "View Display Picture" (contact menu, room member menu): opens the viewer.
  void ViewDisplayPicture(const QString &name);
  // The web server's address of a user's display picture.
  QString DisplayPictureUrl(const QString &name) const;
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
  // the shell opens the conversation
  std::function<void(const QString &name)> OpenConversation;
  // the view
  std::function<void(bool searching)> SearchChanged;
  std::function<void(bool visible)> PictureProgress;    // paAvProg
  std::function<void(const QString &text)> ShowMessage; // box with OK
  std::function<void(const QString &text)> ShowError;   // error box with OK
  std::function<bool(const QString &question)> AskYesNo;
  std::function<void(const QUrl &url)> OpenBrowser;
  std::function<void(const QString &name)> ShowDisplayPicture;

signals:
  // A contact list was read in whole (from either source).
  void listLoaded();
  // conversation windows (the shell passes them on when one is open)
  void ConversationPresence(const QString &name, bool online, const QString &status, bool force);
  void ConversationPicture(const QString &name, const QString &address, const QString &kind);
  // the room window
  void RepaintRoomUsers();
  void RoomContactOnline(const QString &name);
  void RoomContactOffline(const QString &name);
  void RoomContactIdle(const QString &name);
  void RoomContactBack(const QString &name);
  // alerts
  void ContactOnlineAlert(const QString &name);
  void ContactOfflineAlert(const QString &name);
  // the own display picture arrived (the file) or is gone (empty)
  void OwnPictureReady(const QString &file);
  // the counter text changed
  void CounterChanged();

private:
  struct TListLoad;

  // While a list is being read, an event or a change of the records waits:
  // returns true when it was put aside to run after the list is in place.
  bool DeferWhileLoading(std::function<void()> event);
  void BeginLoad(std::unique_ptr<TListLoad> load);
  bool LoadStep(); // true when the new records are ready
  void FinishLoad();
  // Drops a list being read; the events that waited for it run at once.
  void AbandonLoad();
  void ReadSlice(TListLoad &load);
  void MergeSome(TListLoad &load);
  void NumberSome(TListLoad &load);
  void ContactCameOnline(const QString &name, const QString &pictureAddress,
                         const QString &pictureKind);
  // Drops the indexes, the search and the picture downloads of the records
  // around a change that replaces them.
  void ReplaceRecords(const std::function<void()> &change);
  TBuddyItem *LoadOne(TBuddyItemCollection &buddies, const QString &name,
                      const TParsedStatus &status, bool online, const QDateTime &now);
  void Retire(TBuddyItemCollection &old);
  void FreeRetired();
  void DropRecord(const QString &name);
  void UpdateSource();
  void Counter();
  void AddHistory(const QString &name, const QString &status);
  QString WebUrl(const QString &pathAndQuery) const;

  TClock &clock_;
  TBuddyItemCollection buddies_;
  TBuddyIndexes indexes_;
  TStatusItemCollection history_;
  std::unique_ptr<TContactModel> model_;
  std::unique_ptr<TStatusHistoryModel> historyModel_;
  std::unique_ptr<TContactPictures> pictures_;
  std::unique_ptr<TTimer> tiGetLastOnline_;
  std::unique_ptr<TTimer> tiLastOnlinePause_;
  std::unique_ptr<TTimer> tiLoadStep_;
  std::unique_ptr<TListLoad> load_;
  std::vector<std::unique_ptr<TBuddyItem>> retired_; // replaced, not yet freed
  QString webServer_ = QStringLiteral("127.0.0.1:8080");
  QString lastOnlineName_;  // the last name announced as online
  QString lastOfflineName_; // the last name announced as offline
  bool compact_ = false;
  bool showOffline_ = true;
  bool displayPictures_ = true;
};
