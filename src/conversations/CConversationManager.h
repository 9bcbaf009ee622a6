#pragma once
// TConversationManager: the registry of open conversations, one per partner,
// looked up without regard to letter case. It opens a conversation for every
// incoming message the privacy rule accepts, for a typing notice only when one
// is open, and when the user starts one; it passes presence and pictures of
// the partner on, and closes every conversation at exit.
//
// What several windows hear is a Qt signal: a conversation opened or closing
// (the window layer makes and drops TfrmPM), a notice for the room's status
// line, a refused message with its sender and text as data ("Allow Private
// Message"), the message and buzz alerts, and every shown message for the
// archive. What it needs from the session comes through callbacks, so tests
// drive it without a connection.

#include "compose/UStyleHeader.h"
#include "conversations/CConversation.h"
#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "settings/CPreferences.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TCallAudio;
class TDirectCall;
class TDisplayStyles;
class TFileTransfer;
class TTranslator;
class TSmileys;

// What the contact list knows of a partner.
struct TPartnerFacts {
  bool online = false;
  QString status;
  QString pictureAddress;
  QString pictureKind;
};

class TConversationManager : public QObject {
  Q_OBJECT
public:
  // The text that opens a conversation without delivering anything.
  static inline const QString kOpenOnly = QString(QChar(1));
  // The separator in front of stored messages.
  static inline const QString kOfflineSeparator = QString(QChar(3));
  static constexpr int kRefusedTextLimit = 100;

  explicit TConversationManager(TClock &clock, QObject *parent = nullptr);
  ~TConversationManager() override;

  // ---- what the conversations share
  TClock &Clock() { return clock_; }
  void SetPreferences(const TPreferences *preferences) { preferences_ = preferences; }
  const TPreferences &Prefs() const { return preferences_ ? *preferences_ : defaults_; }
  void SetDisplayStyles(const TDisplayStyles *styles) { styles_ = styles; }
  const TDisplayStyles &Styles() const;
  void SetSmileys(const TSmileys *smileys) { smileys_ = smileys; }
  const TSmileys &Smileys() const;
  void SetProgramFolder(const QString &folder) { programFolder_ = folder; }
  const QString &ProgramFolder() const { return programFolder_; }
  // The user's styling and format, shared by every window: a new window takes
  // them, a change in any window is written back here.
  TOutgoingStyle &Style() { return style_; }
  TOutgoingFormat &Format() { return format_; }
  // Whether the windows show the display pictures: the last choice of any
  // window, which a new window takes.
  bool picturesShown = true;

  // ---- what the session provides (each skipped or false when unset)
  std::function<QString()> OwnName;
  std::function<bool()> GameMode;
  std::function<std::optional<TPartnerFacts>(const QString &name)>
      Contact; // nothing: not a contact
  std::function<void(const QString &partner, const QString &text)> SendMessage;
  std::function<void(const QString &partner, bool typing)> SendTyping;
  // The partner's newest archived day: its lines and the day as a date text.
  std::function<QStringList(const QString &partner, QString *day)> RecentLines;
  // The file-transfer port preference, for the help link.
  std::function<QString()> FileTransferPort;
  // File transfer: the chat operations, the password for the file server,
  // and the file server's sockets (unset: TCP sockets).
  std::function<void(const QString &partner, const QString &name, std::int64_t size)> OfferFile;
  std::function<void(const QString &partner)> AcceptFile;
  std::function<void(const QString &partner)> RejectFile;
  std::function<void(const QString &partner)> CancelFile;
  std::function<QString()> Password;
  std::function<std::unique_ptr<TClientSocket>()> FileSocket;
  // The last folders of the open and save dialogs, shared by every window.
  QString lastSendFolder;
  QString lastOpenFolder;
  // A conversation's transfer, bound to the callbacks above.
  std::unique_ptr<TFileTransfer> CreateFileTransfer(const QString &partner);
  // The file rule: Game Mode and the block list refuse, then the file
  // privacy choice decides.
  bool AcceptsFiles(const QString &peer) const;
  // The room's extras that conversations share (each unset: none): the
  // translator, the language chosen for a sender's messages, the user
  // interface's language, and the avatar markup for an avatar name.
  TTranslator *translator = nullptr;
  std::function<QString(const QString &sender)> TranslationLanguageOf;
  std::function<QString()> InterfaceLanguage;
  std::function<QString(const QString &avatar)> AvatarMarkup;

  // Direct calls: the chat operations, the call port of this run, the
  // link's sockets (unset: TCP) and the audio devices (unset: no sound).
  std::function<void(const QString &partner, int port)> RequestCall;
  std::function<void(const QString &partner)> AnswerCall;
  std::function<void(const QString &partner)> DeclineCall;
  std::function<void(const QString &partner)> EndCall;
  std::function<std::uint16_t()> CallPort;
  std::function<std::unique_ptr<TListenSocket>()> CallListener;
  std::function<std::unique_ptr<TClientSocket>()> CallSocket;
  TCallAudio *callAudio = nullptr;
  // The volumes new calls start with, shared by every window.
  int speakerVolume = 250;
  int micVolume = 500;
  // A conversation's call, bound to the callbacks above.
  std::unique_ptr<TDirectCall> CreateDirectCall(const QString &partner);
  // The calls rule: Game Mode and the block list refuse, then the calls
  // privacy choice decides.
  bool AcceptsCalls(const QString &peer) const;
  // Some conversation has a call that is not idle.
  bool CallBusy() const;
  // The partner of the call in progress (the messenger's one in-call flag).
  const QString &CallPartner() const { return callPartner_; }
  // The chat server's call events, each for the peer's conversation when the
  // calls rule accepts the peer (a ring opens the conversation).
  void CallRequested(const QString &caller);
  void CallAnswered(const QString &peer);
  void CallDeclined(const QString &peer);
  void CallEnded(const QString &peer);
  void CallConnectInfo(const QString &peer, const QString &address, const QString &port);
  void CallFailed(const QString &peer, bool offline);

  // ---- the registry
  TConversation *Find(const QString &partner) const;
  const std::vector<std::unique_ptr<TConversation>> &Conversations() const { return open_; }
  // The shell's open: finds the partner's conversation or, when the rule
  // accepts (always for kOpenOnly), creates it; then delivers a real text.
  // Returns the conversation, or nothing when refused or the sender is the user.
  TConversation *Open(const QString &sender, const QString &text, bool offline = false,
                      const QDateTime &sent = {});
  // The user starts a conversation (contact list, "Send Private Message").
  TConversation *OpenConversation(const QString &name);
  // The conversation's window closed: it goes, with the partner's place on
  // the written-to list.
  void Close(const QString &partner);
  // Exit: every conversation closes.
  void CloseAll();
  bool WroteFirst(const QString &name) const { return writtenTo_.contains(NameKeyOf(name)); }
  bool IsOwnName(const QString &name) const;

  // ---- events of the session and the contact list
  void PrivateMessageReceived(const QString &sender, const QString &text);
  void TypingReceived(const QString &sender, bool typing);
  void PresenceChanged(const QString &name, bool online, const QString &status, bool force);
  void PictureChanged(const QString &name, const QString &address, const QString &kind);
  // The person was entered in the contact list here (an add from any window,
  // an accepted request, an undone removal): an open conversation with the
  // person hears contactEntered.
  void ContactEntered(const QString &name);
  // The chat server's file events, each for the peer's conversation when the
  // file rule accepts the peer (an offer opens the conversation).
  void FileOffered(const QString &sender, const QString &name, std::int64_t size);
  void FileRejected(const QString &peer);
  void FileCancelled(const QString &peer);
  void FileFailed(const QString &peer, bool offline);
  void FileSendConnect(const QString &peer, const QString &address, const QString &port);
  void FileReceiveConnect(const QString &peer, const QString &address, const QString &port);

  // Raised by conversations.
  void RaiseRoomStatusLine(const QString &text) { emit roomStatusLine(text); }
  void RaiseMessageAlert(const QString &sender, const QString &plain, bool popup) {
    emit messageAlert(sender, plain, popup);
  }
  void RaiseBuzzAlert() { emit buzzAlert(); }
  void RaiseMessageShown(const QString &partner, const QString &sender, const QString &text) {
    emit messageShown(partner, sender, text);
  }

signals:
  // A formatting bar (a conversation's or the room's) changed the shared
  // format: every bar shows it, and the program writes it to its settings.
  void formatEdited();
  void conversationOpened(TConversation *conversation);
  // The user asked for the conversation (from the contact list, a menu, a
  // member's name): its window comes forward with the keyboard in it.
  void conversationWanted(TConversation *conversation);
  void conversationClosing(TConversation *conversation);
  void pictureChanged(TConversation *conversation, const QString &address, const QString &kind);
  // The partner of the conversation became a contact: its window disables
  // Add and enables the display-picture toggle.
  void contactEntered(TConversation *conversation);
  // A notice for the room's status line ("Fast PM Filter: ...").
  void roomStatusLine(const QString &text);
  // A live message the privacy rule refused: the notice for the status line
  // and alert history, and the sender and text as they came.
  void messageRefused(const QString &notice, const QString &sender, const QString &text);
  // A partner's message arrived while its window was not in front: the
  // IncomingPrivateMessage sound, and the pop-up when asked.
  void messageAlert(const QString &sender, const QString &plainText, bool popup);
  void buzzAlert();
  // A file-transfer alert (IncomingFileTransferRequest, FileTransferFail).
  void fileAlert(int event);
  // The call in progress changed partner (empty: no call).
  void callPartnerChanged(const QString &partner);
  // A call sound: once, or over and over until callRingStopped.
  void callSound(int event, bool loop);
  void callRingStopped();
  // An offer the user must answer: the window opens the request dialog.
  void fileRequest(TConversation *conversation, const QString &name, std::int64_t size);
  // Every message shown, sent or received, for the archive.
  void messageShown(const QString &partner, const QString &sender, const QString &text);

public:
  // The private-message rule: Game Mode and the block list refuse, then the
  // privacy choice decides, with the partners the user wrote to first.
  bool Accepts(const QString &sender) const;
  // The same rule for an invitation to a room (who the user wrote to does not
  // count).
  bool AcceptsInvitation(const QString &inviter) const;

private:
  static QString NameKeyOf(const QString &name);
  TConversation *Create(const QString &partner);

  TClock &clock_;
  const TPreferences *preferences_ = nullptr;
  TPreferences defaults_;
  const TDisplayStyles *styles_ = nullptr;
  const TSmileys *smileys_ = nullptr;
  QString programFolder_;
  TOutgoingStyle style_;
  TOutgoingFormat format_;
  std::vector<std::unique_ptr<TConversation>> open_;
  QSet<QString> writtenTo_; // lower-cased
  QString callPartner_;
  bool opening_ = false;
};
