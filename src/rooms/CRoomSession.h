#pragma once
// TRoomSession: the user's seat in one chat room, without the window. It
// follows the session's room signals (the join and its welcome, posts and
// actions, enters and leaves, status changes, kicks, refusals, a full room),
// keeps the members, renders every line of the display as HTML (the shared
// line code of conversations: style header, name styling, body) and follows
// a member who leaves. What the user sends goes to its TRoomPosting, command
// words to its TRoomCommands, blocks and voice blocks to its TRoomBlocking
// and the rights to its TRoomModeration; the session keeps the one interface
// the window and the bindings use. The window (TfrmChat) shows what its
// signals say and forwards what the user does. Every timer comes from the
// session's clock.

#include "compose/UPostLine.h"
#include "compose/UStyleHeader.h"
#include "markup/CQenAdvRC.h"
#include "markup/CSmileys.h"
#include "platform/CClock.h"
#include "protocol/CKivoraClient.h"
#include "rooms/CRoomBlocking.h"
#include "rooms/CRoomCommands.h"
#include "rooms/CRoomMembers.h"
#include "rooms/CRoomModeration.h"
#include "rooms/CRoomPosting.h"
#include "rooms/URoomFilters.h"
#include "rooms/URoomInput.h"
#include "settings/CBlockList.h"
#include "settings/CDisplayStyles.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TConversationManager;
class TSessionSupervisor;
class TPreferences;
class TTranslationQueue;
struct TTranslationCodes;

class TRoomSession : public QObject {
  Q_OBJECT
public:
  static constexpr int kJustEnteredMs = 7000;
  static constexpr int kWelcomeDelayMs = 500;
  static constexpr int kIdleCheckMs = 10000;
  static constexpr int kPiecePauseMs = TRoomPosting::kPiecePauseMs;
  static constexpr int kNoticeThrottleMs = 1000;
  static constexpr int kStatisticsTickMs = 1000;
  static inline const QString kSystemUser = QStringLiteral("kivoramsgr");

  // Binds the session's room signals.
  explicit TRoomSession(TSessionSupervisor &session, QObject *parent = nullptr);
  ~TRoomSession() override;

  // ---- what the program sets up
  void SetProgramFolder(const QString &folder) { programFolder_ = folder; }
  void SetDisplayStyles(const TDisplayStyles *styles) {
    styles_ = styles;
    members_.styles = styles;
  }
  // The smiley catalogue; unset: the shared one.
  void SetSmileys(const TSmileys *smileys);
  // The preferences whose block list the block button changes.
  void SetPreferences(TPreferences *preferences) { preferences_ = preferences; }
  // The shared outgoing style and format (the conversations' own records).
  void SetOutgoing(const TOutgoingStyle *style, const TOutgoingFormat *format) {
    posting_->SetOutgoing(style, format);
  }
  // The voice-bar colours sent with every post; empty sends " V:K".
  QStringList voiceBarColours;
  // Whether the room window is the foreground window.
  std::function<bool()> IsForeground;
  // The alert scan of a post: the highlight colour when it fires.
  std::function<std::optional<QColor>(const QString &sender, const QString &plain)> AlertScan;
  // Time stamps of new lines shown ("Time Stamps").
  bool timeStamps = false;
  // A system or media text by name ("memory", "winamp", "drive" with its
  // argument ...); unset or empty: the fallback text.
  std::function<QString(const QString &name, const QString &argument)> SystemText;

  // Whether the room window is showing (the room's time counts only then).
  std::function<bool()> IsShowing;
  // Whether a name is on the contact list ("Add To Contact List" is offered
  // only for others).
  std::function<bool(const QString &name)> IsContact;
  // "/sess" answers only while the chat connection is to this server
  // (host[:port]); the built-in chat server of the network by default.
  QString primaryChatServer = QStringLiteral("127.0.0.1:7065");

  // The machine's uptime in seconds (/proc/uptime).
  std::function<std::int64_t()> MachineUptimeSeconds = TRoomCommands::ProcUptimeSeconds;
  static std::int64_t ProcUptimeSeconds() { return TRoomCommands::ProcUptimeSeconds(); }
  // The command list of "/commands" (the program's own markup).
  static QString CommandListHtml() { return TRoomCommands::CommandListHtml(); }
  // The one-line description "/sess" posts.
  static QString SessionDescription() { return TRoomCommands::SessionDescription(); }

  // ---- what the room's extras hook in (each skipped when unset)
  // The markup put before a sender's name for the avatar its header names.
  std::function<QString(const QString &avatar)> AvatarMarkup;
  // A post was shown: its body (header cut off, still as on the wire) and the
  // message number of its text element ("text_" + number).
  std::function<void(const QString &sender, const QString &body, int number)> PostShown;
  // A member's enter line was shown.
  std::function<void(const QString &name)> MemberEntered;
  // What the user posts is translated first when this names a translation;
  // the queue keeps posts in order while they wait.
  std::function<std::optional<TTranslationCodes>()> OutgoingTranslation;
  void SetTranslationQueue(TTranslationQueue *queue) { posting_->SetTranslationQueue(queue); }
  // Markup rendered with the user's display filters under a sender's name.
  QString RenderMarkup(const QString &markup, const QString &sender) const;
  bool IsOwner() const;

  // ---- state
  // The program's version text, as the build names it.
  static QString VersionText();
  int VoiceThreshold() const { return commands_->VoiceThreshold(); }
  const QString &RoomName() const { return roomName_; }
  const QString &Topic() const { return topic_; }
  TRoomMembers &Members() { return members_; }
  // The room's rights and moderation commands.
  TRoomModeration &Moderation() { return *moderation_; }
  const QString &Followed() const { return followed_; }
  const TInputHistory &History() const { return posting_->History(); }
  bool InRoom() const { return !roomName_.isEmpty(); }
  bool IsOwnName(const QString &name) const { return IsOwn(name); }
  TClock &Clock() const;
  // Lines the display keeps ("Display Line Limit:"; not a number: 400).
  int LineLimit() const;
  // Members whose voice the user does not want to hear ("VoiceBlockList.txt").
  const TBlockList &VoiceBlocks() const { return blocking_->VoiceBlocks(); }
  void LoadVoiceBlockList(const QString &fileName) { blocking_->LoadVoiceBlockList(fileName); }
  [[nodiscard]] bool SaveVoiceBlockList(const QString &fileName) const {
    return blocking_->SaveVoiceBlockList(fileName);
  }
  // "Statistics" in the tools menu: uptime, time in this room and the chat
  // connection's bytes.
  QString StatisticsText() const;
  std::int64_t ProgramSeconds() const { return programSeconds_; }
  std::int64_t RoomSeconds() const { return roomSeconds_; }

  // ---- room events (bound to the session's signals)
  void Joined(const QString &room, const QString &voiceServer, const QString &topic,
              const QStringList &userLines);
  void ShowPost(const QString &sender, const QString &text, bool action, bool local);
  void UserJoined(const QString &line);
  void UserLeft(const QString &name);
  void UserStatus(const QString &name, const QString &status);
  void Kicked();
  void PrivateDenied();
  void RoomFull();
  enum class TContactNotice { Online, Idle, Returned, Offline };
  void ContactNotice(const QString &name, TContactNotice notice);

  // ---- what the user does
  // Send button or Enter with the input's text (the window has cleared it).
  void Send(const QString &input);
  // Text to the room as posts or actions; what does not fit in two pieces, or
  // cannot go while disconnected, returns to the input.
  void PostText(const QString &text, bool action);
  // A prepared line (a custom button) sent like a typed one, with every
  // "<username>" standing for member: the line is classified first and its
  // variables expanded, then the name goes into the text or the command's
  // argument, so a name never makes a command or expands as a variable.
  void SendWithMember(const QString &line, const QString &member);
  // A post whose "<username>" stands for member, the same way (the greeting).
  void PostTextWithMember(const QString &text, const QString &member);
  // A double click on the status line posts its text, once.
  void PostStatusLine(const QString &text);
  // Up and Down in the input box.
  std::optional<QString> HistoryBack() { return posting_->HistoryBack(); }
  std::optional<QString> HistoryForward() { return posting_->HistoryForward(); }
  // The window closes by the user's choice.
  void Leave();
  void ToggleFollow(const QString &name);
  void StopFollowing();
  // Blocks or unblocks a member (the block button, the member menu).
  void ToggleBlock(const QString &name);
  // "Block Voice" in the member menu.
  void ToggleVoiceBlock(const QString &name);
  // "Add To Contact List" and the Add button: the connection and the name are
  // checked by the add-contact dialog's owner.
  void AddContact(const QString &name);
  // "Messenger Lag Time": the lag test, as "/lag".
  void LagTest();
  // A double click on a member: block or unblock with "Double clicking a user
  // in the list toggles ignore state", else a conversation.
  void MemberDoubleClicked(const QString &name);
  // "View Profile": the member's profile page.
  void ViewProfile(const QString &name);
  // "View Display Picture": the member's picture in the viewer.
  void ViewDisplayPicture(const QString &name);
  // A media item of the tools menu posts its text ("winamp", "itunes" ...).
  void PostSystemText(const QString &name);
  // "Clear Chat Screen" and "/cls": the display reloads empty.
  void ClearDisplay() { emit displayCleared(); }
  // A system line; html is the program's own markup.
  void ShowSystemLine(const QString &html, const QString &icon = {});
  void ShowStatusLine(const QString &text);
  // A private message the privacy rule refused: its notice on the status
  // line, with the sender and text kept for "Allow Private Message".
  void ShowRefusedMessage(const QString &notice, const QString &sender, const QString &text);

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiJustEntered;
  std::unique_ptr<TTimer> tiWelcome;
  std::unique_ptr<TTimer> tiIdleCheck;
  std::unique_ptr<TTimer> tiStatistics;

signals:
  void lineRendered(const QString &html, const QString &user);
  void displayCleared();
  // The room was joined: show the window, caption as given.
  void joined(const QString &caption);
  void statusLine(const QString &text);
  // The status line of a refused private message (time, a blank, notice),
  // and the message as it came.
  void refusedMessage(const QString &line, const QString &sender, const QString &text);
  // Text that could not go returns to the input.
  void inputRestored(const QString &text);
  void errorBox(const QString &text);
  void directoryWanted();
  void conversationWanted(const QString &name);
  void screenSafeWanted();
  // "/vlag": the voice's lag test.
  void voiceLagWanted();
  // "/vt": the voice client's chunks per packet (1 to 6).
  void voiceThresholdChanged(int chunks);
  void windowHidden();
  // The block list changed (the program saves it).
  void blockListChanged();
  // The voice block list changed: the voice client stops or resumes playing
  // the member.
  void voicePlayChanged(const QString &name, bool play);
  void addContactWanted(const QString &name);
  // "/wtf": the toy animation.
  void toyWanted();

private:
  // The parts the session owns act on the room through it.
  friend class TRoomPosting;
  friend class TRoomCommands;
  friend class TRoomBlocking;

  TLineContext LineContext() const;
  const TPreferences &Prefs() const;
  QString OwnName() const;
  bool IsOwn(const QString &name) const;
  std::int64_t NowMs() const;
  void Welcome();
  QString StampDisplay() const;
  void MovementLine(const QString &name, bool enter);
  QString SystemTextOrFallback(const QString &name, const QString &argument) const;

  TSessionSupervisor &session_;
  QString programFolder_;
  const TDisplayStyles *styles_ = nullptr;
  TDisplayStyles defaultStyles_;
  const TSmileys *smileys_ = &SharedSmileys();
  mutable TQenAdvRC rc_;
  TPreferences *preferences_ = nullptr;
  TRoomFilters filters_;
  std::unique_ptr<TRoomCommands> commands_;
  std::unique_ptr<TRoomPosting> posting_;
  std::unique_ptr<TRoomBlocking> blocking_;
  std::unique_ptr<TRoomModeration> moderation_;

  QString roomName_;
  QString topic_;
  QString voiceServer_;
  bool joinedBefore_ = false;
  QString followed_;
  TRoomMembers members_;
  std::int64_t lastOnlineNotice_ = -1;
  std::int64_t lastOfflineNotice_ = -1;
  std::int64_t programSeconds_ = 0;
  std::int64_t roomSeconds_ = 0;
};

// The conversations' notices reach the room's status line: the filter notices
// ("Fast PM Filter: ...") as status lines, a refused message as its own line.
void BindConversationNotices(TRoomSession &room, TConversationManager &conversations);
