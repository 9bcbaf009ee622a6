#pragma once
// TfrmChat: the one room window of the program. It exists for the whole run,
// hidden until the server confirms a join, and shows its room session
// (TRoomSession): the display page, the member list, the input box with
// Send, the status line and "Leave Chat". It decides nothing: it follows the
// session's signals and forwards what the user does. It is also what the
// messenger session asks of the room window (TRoomLink).

#include "rooms/CChatIni.h"
#include "rooms/ui/URoomParts.h"
#include "settings/CChatIniFile.h"
#include "shell/CRoomLink.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QAction;
class QLabel;
class QMenu;
class QListView;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QToolBar;
class QPushButton;
class THtmlView;
class TChatDisplay;
class TChatLookBar;
class TRoomSession;
class QVBoxLayout;
class TChatModeration;
class TChatToy;
class TDisplayMenus;
class TMultiLinePost;
class TFormatBar;

class TfrmChat : public QWidget, public TRoomLink {
  Q_OBJECT
public:
  // Without a room session the window only keeps its information lines
  // (tests of the messenger use it so).
  explicit TfrmChat(TRoomSession *room = nullptr, const QString &programFolder = {},
                    QWidget *parent = nullptr);
  ~TfrmChat() override;

  QString RoomName() const override;
  void SetRoomName(const QString &room);

  // An information line in the room's display, led by the named picture of
  // the "Images" folder ("Information.png"); empty for none. The text is
  // plain text.
  void ShowInformation(const QString &text, const QString &icon = {}) override;
  // The room's status line.
  void ShowStatus(const QString &text);
  const QStringList &InformationLines() const { return information_; }
  QString StatusText() const;
  // The lines the display holds (HTML, the newest up to its line limit), for
  // tests and the picture.
  const QStringList &DisplayLines() const { return lines_; }

  void EndVoiceSession() override;
  void EndCamSession() override;
  // The room's video (cams/ui/URoomCamsBinding places its widget).
  void SetCamPart(TRoomCamPart *cams) { cams_ = cams; }
  bool HasVoiceSession() const;
  bool HasCamSession() const { return camSession_; }
  bool VoicePanelVisible() const override;
  bool SpeakersMuted() const override;
  void SetSpeakersMuted(bool muted) override;
  // The room's voice (voice/ui/UVoiceBinding places its controls).
  void SetVoicePart(TRoomVoicePart *voice) { voice_ = voice; }
  bool Showing() const override { return isVisible(); }
  TChatDisplay &Display() { return *display_; }
  // The display's link and view menus.
  TDisplayMenus &DisplayMenus() { return *displayMenus_; }
  TRoomSession *Session() const { return room_; }
  // Texts set by code, after a language change (FChatLook.cpp).
  void RefreshLanguageTexts(const QString &language);

  // Asked before the window closes by the user's choice; unset: yes.
  std::function<bool(const QString &question)> AskYesNo;
  // The program is shutting down: the window closes without asking.
  void SetShuttingDown() { shuttingDown_ = true; }

  // Where the room's extras hook in: the tool bar (a control added there
  // overflows into the bar's "More tools" menu when the window is narrow), the
  // window's column (the button bar goes above or below the display area);
  // the member menu has memberMenuOpening.
  void AddTool(QWidget *control);
  // Shows or hides a control of the tool bar (the bar lays its controls out
  // itself, so a control's own visibility does not hold there).
  QBoxLayout *Column() const { return column_; }
  // A bar in the row below the input.
  void AddBelowInput(QWidget *bar);
  // A panel of the status bar, before the last fromEnd items (the member
  // counter, then "Leave Chat").
  void AddStatusPanel(QWidget *panel, int fromEnd);
  // Items of the voice and video in the Tools menu, in place of the disabled
  // item of that caption, else before "Audio Settings".
  void AddToolsItems(const QList<QAction *> &items, const QString &placeholder = {});
  // The member menu for a member of the list, as if he were selected.
  void OpenMemberMenu(const QString &name);
  QWidget *DisplayArea() const { return displayArea_; }
  QString SelectedMemberName() const { return SelectedMember(); }
  // "Chat.ini" and "VoiceBlockList.txt" of the program folder: read when the
  // window is made, written when the program ends. The window's record of
  // "Chat.ini" goes to the file's one writer: its own, until the program
  // hands it the shared one (which outlives the window). StoreRoomFiles puts
  // the window's state in the record and writes the voice block list;
  // SaveRoomFiles then also writes "Chat.ini".
  void LoadRoomFiles();
  void UseChatIniFile(TChatIniFile &shared);
  void StoreRoomFiles();
  void SaveRoomFiles();
  const TChatIni &ChatIni() const { return chatIni_; }
  TChatIni &ChatIni() { return chatIni_; }
  // "/screensafe": the window to the top-left corner of its screen.
  void ScreenSafe();
  // Right arrow at the end of the input: the last word completed to a member
  // name, through the pick list when several match.
  void CompleteInputName();
  void SetTimeStamps(bool shown);
  // Enables the Tools menu's item of that caption, shown disabled until what
  // it opens exists, and has it run the action.
  void BindToolsItem(const QString &caption, std::function<void()> action);
  // What the menus ask of the rest of the program; unset items do nothing.
  std::function<void()> ViewHistory;     // "View History": the alert history
  std::function<void()> ClearHistory;    // "Clear History"
  std::function<void()> ExitProgram;     // "Exit" in the Chat menu
  std::function<void()> OpenPreferences; // tool bar "Preferences"
  std::function<void()> OpenRooms;       // tool bar "Chat Rooms"
  std::function<void()> OpenRoomTerms;   // the welcome's "Click Here" link
  // The pick list of name completion; tests replace it (empty: no choice).
  std::function<QString(const QStringList &names)> PickName;
  // The multi-line editor; tests replace it.
  std::function<void()> OpenMultiLinePost;
  TMultiLinePost &MultiLinePost() { return *multiLine_; }
  TChatToy &Toy() { return *toy_; }
  // The formatting bar over the input, editing the shared format; the window
  // loads it from the saved formatting when it opens for a join.
  void SetFormatBar(TFormatBar *bar);
  TFormatBar *FormatBar() const { return formatBar_; }

  QPlainTextEdit *reInput = nullptr;
  QPushButton *btnSend = nullptr;
  QPushButton *btnLeave = nullptr;
  QToolBar *tbTools = nullptr;
  QPushButton *btnBlock = nullptr;
  QPushButton *btnFollow = nullptr;
  QListView *vstUserList = nullptr;
  QLabel *slGeneral = nullptr;
  QLabel *staUsers = nullptr;
  THtmlView *wbDisplay = nullptr;
  TChatLookBar *lookBar = nullptr; // shadow, tattoo, zoom, seasonal mode
  // The moderation controls (member commands, "Room Moderation").
  TChatModeration *moderation = nullptr;

  QPushButton *btnAdd = nullptr;
  QPushButton *btnPrefs = nullptr;
  QPushButton *btnRooms = nullptr;
  QMenuBar *mmMain = nullptr;
  QMenu *pmStatus = nullptr;
  QMenu *pmDisp = nullptr;
  QMenu *pmLink = nullptr;
  QMenu *pmTools = nullptr;
  QAction *miStamps = nullptr;
  QAction *miPause = nullptr;

signals:
  // The member menu is about to open for a member: others add their items.
  void memberMenuOpening(QMenu *menu, const QString &name);

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildWidgets(const QString &programFolder);
  void BindRoom();
  void SendInput();
  void UpdateBlockButton();
  // The overflow menu's items take the captions of their controls.
  QString SelectedMember() const;
  void ShowMemberMenu(const QPoint &at);
  void AddLine(const QString &html, const QString &user);
  // The menus, the Add button and the room's requests of the window.
  void BuildMenus();
  void BindMenus();
  void AddMemberItems(QMenu &menu, const QString &name);
  void ClearChatScreen();

  TRoomSession *room_;
  TChatDisplay *display_ = nullptr;
  TRoomVoicePart *voice_ = nullptr;
  TRoomCamPart *cams_ = nullptr;
  QVBoxLayout *mainLayout_ = nullptr;
  QBoxLayout *statusLayout_ = nullptr;
  QBoxLayout *column_ = nullptr;
  QWidget *displayArea_ = nullptr;
  QString roomName_;
  QStringList information_;
  QStringList lines_;
  bool voiceSession_ = false;
  bool camSession_ = false;
  bool speakersMuted_ = false;
  bool shuttingDown_ = false;
  QString programFolder_;
  TChatIni chatIni_;
  std::unique_ptr<TChatIniFile> ownChatIni_;
  TChatIniFile *chatIniFile_ = nullptr;
  TDisplayMenus *displayMenus_ = nullptr;
  TMultiLinePost *multiLine_ = nullptr;
  TChatToy *toy_ = nullptr;
  TFormatBar *formatBar_ = nullptr;
  bool shownBefore_ = false;
};
