#pragma once
// TfrmChat: the one room window of the program. It exists for the whole run,
// hidden until the server confirms a join, and shows its room session
// (TRoomSession): the display page, the member list, the input box with
// Send, the status line and "Leave Chat". It decides nothing: it follows the
// session's signals and forwards what the user does. It is also what the
// messenger session asks of the room window (TRoomLink).

#include "rooms/CChatIni.h"
#include "shell/CRoomLink.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class THtmlView;
class TChatDisplay;
class TRoomSession;
class TChatToy;
class TDisplayMenus;
class TMultiLinePost;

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
  bool HasVoiceSession() const { return voiceSession_; }
  bool HasCamSession() const { return camSession_; }
  bool VoicePanelVisible() const override { return voiceSession_; }
  bool SpeakersMuted() const override { return speakersMuted_; }
  void SetSpeakersMuted(bool muted) override { speakersMuted_ = muted; }
  bool Showing() const override { return isVisible(); }

  // Asked before the window closes by the user's choice; unset: yes.
  std::function<bool(const QString &question)> AskYesNo;
  // The program is shutting down: the window closes without asking.
  void SetShuttingDown() { shuttingDown_ = true; }

  // "Chat.ini" and "VoiceBlockList.txt" of the program folder: read when the
  // window is made, written when the program ends.
  void LoadRoomFiles();
  void SaveRoomFiles();
  const TChatIni &ChatIni() const { return chatIni_; }
  // "/screensafe": the window to the top-left corner of its screen.
  void ScreenSafe();
  // Right arrow at the end of the input: the last word completed to a member
  // name, through the pick list when several match.
  void CompleteInputName();
  void SetTimeStamps(bool shown);
  // What the menus ask of the rest of the program; unset items do nothing.
  std::function<void()> ViewHistory;     // "View History": the alert history
  std::function<void()> ClearHistory;    // "Clear History"
  std::function<void()> ExitProgram;     // "Exit" in the Chat menu
  std::function<void()> OpenPreferences; // tool bar "Preferences"
  std::function<void()> OpenRooms;       // tool bar "Chat Rooms"
  // The pick list of name completion; tests replace it (empty: no choice).
  std::function<QString(const QStringList &names)> PickName;
  // The multi-line editor; tests replace it.
  std::function<void()> OpenMultiLinePost;
  TMultiLinePost &MultiLinePost() { return *multiLine_; }
  TChatToy &Toy() { return *toy_; }

  QPlainTextEdit *reInput = nullptr;
  QPushButton *btnSend = nullptr;
  QPushButton *btnLeave = nullptr;
  QPushButton *btnBlock = nullptr;
  QPushButton *btnFollow = nullptr;
  QListView *vstUserList = nullptr;
  QLabel *slGeneral = nullptr;
  QLabel *staUsers = nullptr;
  THtmlView *wbDisplay = nullptr;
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

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildWidgets(const QString &programFolder);
  void BindRoom();
  void SendInput();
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
  QString roomName_;
  QStringList information_;
  QStringList lines_;
  bool voiceSession_ = false;
  bool camSession_ = false;
  bool speakersMuted_ = false;
  bool shuttingDown_ = false;
  QString programFolder_;
  TChatIni chatIni_;
  TDisplayMenus *displayMenus_ = nullptr;
  TMultiLinePost *multiLine_ = nullptr;
  TChatToy *toy_ = nullptr;
  bool shownBefore_ = false;
};
