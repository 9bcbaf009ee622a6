#pragma once
// TfrmPM: the window of one conversation ("Private Message"). The exchange
// shows in the chat display page, the user writes in a rich edit box; the
// window follows its TConversation's signals and forwards what the user does.
// Calls, file transfer and display pictures have their own panels; the room's
// extras bind translation, avatars and the video viewer to each window.
//
// TConversationWindows makes a window for every conversation the registry
// opens, places each 20 pixels right of and below the last, remembers the
// size of the last one closed ("PMLocation") and closes them at exit.

#include "conversations/CConversation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class TFontFaceBox;
class TFormatBar;
class QLabel;
class QMimeData;
class QMenu;
class QPushButton;
class QToolButton;
class TBriskEdit;
class TChatDisplay;
class TDisplayMenus;
class THtmlView;
class TConversationManager;
class TTimer;
class TPMCall;
class TPMFiles;
class TPMPictures;

class TfrmPM : public QWidget {
  Q_OBJECT
public:
  static constexpr int kShakeMoves = 201;
  static constexpr int kShakeStepMs = 10;
  // The least height of the window with the display pictures and without.
  static constexpr int kMinHeightWithPictures = 440;
  static constexpr int kMinHeightWithoutPictures = 280;

  TfrmPM(TConversationManager &manager, TConversation &conversation, QWidget *parent = nullptr);
  ~TfrmPM() override;

  TConversation *Conversation() const { return conversation_; }
  // The registry dropped the conversation: the window no longer reports its
  // own closing back.
  void Detach() { conversation_ = nullptr; }
  TChatDisplay &Display() { return *display_; }
  // The display's link and view menus.
  TDisplayMenus &DisplayMenus() { return *displayMenus_; }
  THtmlView &View() { return *view_; }
  bool Shaking() const;
  // Files dropped on the window: the first is offered as with Send File.
  void FilesDropped(const QMimeData &data);

  // What the window asks the user; tests replace these so nothing blocks.
  std::function<void(const QString &text)> ShowMessage;
  std::function<bool(const QString &question)> AskYesNo;
  // Hooks of the shell (unset: the control stays disabled).
  std::function<bool(const QString &name)> IsBlocked;
  std::function<void(const QString &name)> BlockUser;
  std::function<void(const QString &name)> AddContact;
  std::function<bool(const QString &name)> IsContact;
  // Flashes this window's caption and taskbar entry once; the alerts' helper,
  // which does nothing in Game Mode (unset: no flash).
  std::function<void(QWidget *window)> Flash;

  // Controls.
  QLabel *lblStatus = nullptr;
  QLabel *imgStatus = nullptr;
  THtmlView *view = nullptr;
  TBriskEdit *reInput = nullptr;
  QPushButton *btnSend = nullptr;
  TFormatBar *formatBar = nullptr; // the shared format; its controls below
  QToolButton *tbBold = nullptr;
  QToolButton *tbItalic = nullptr;
  QToolButton *tbUnderline = nullptr;
  TFontFaceBox *fcbFontFace = nullptr;
  QComboBox *cbFontSize = nullptr;
  QToolButton *btnColour = nullptr;
  QMenu *pmColour = nullptr;
  QToolButton *btnShadow = nullptr;
  QToolButton *btnTattoo = nullptr;
  QToolButton *btnBuzz = nullptr;
  QToolButton *tiTimeStamps = nullptr;
  QToolButton *btnCall = nullptr;
  QToolButton *btnSendFile = nullptr;
  QComboBox *cbAutoTranslate = nullptr;
  QToolButton *spSkinSpeedButton2 = nullptr; // Block
  QToolButton *btnAdd = nullptr;
  QToolButton *btnPictures = nullptr; // the display-picture toggle
  QWidget *paAvatar = nullptr;
  QLabel *imgUser = nullptr;
  QLabel *imgMe = nullptr;
  QLabel *slPMStarted = nullptr;
  QLabel *slTyping = nullptr;
  // Send File, the request dialog and the progress panels.
  TPMFiles *files = nullptr;
  // btnCall's call: its panels, menu and volumes.
  TPMCall *call = nullptr;
  // paAvatar's pictures and buttons.
  TPMPictures *pictures = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void BuildControls();
  void BindConversation();
  void btnSendClick();
  void btnBlockClick();
  void btnAddClick();
  // Whether the partner is a contact: Add only for a stranger, the
  // display-picture toggle only for a contact.
  void ContactStateChanged(bool contact);
  void ShowPictures(bool shown);
  void StartShake();
  void ShakeStep();
  void SetInput(const QString &text);
  void Message(const QString &text);

  TConversationManager &manager_;
  QPointer<TConversation> conversation_;
  QString partner_;
  THtmlView *view_ = nullptr;
  TChatDisplay *display_ = nullptr;
  TDisplayMenus *displayMenus_ = nullptr;
  std::unique_ptr<TTimer> tiShake_;
  int shakeLeft_ = 0;
  QRect shakeHome_;
  bool settingInput_ = false;
};

class TConversationWindows : public QObject {
  Q_OBJECT
public:
  static constexpr int kCascade = 20;

  explicit TConversationWindows(TConversationManager &manager, QObject *parent = nullptr);
  ~TConversationWindows() override;

  TfrmPM *WindowOf(const QString &partner) const;
  QList<TfrmPM *> Windows() const;
  // The size of the last window closed (PMLocation); empty: none remembered.
  QSize RememberedSize() const { return size_; }
  void SetRememberedSize(const QSize &size) { size_ = size; }

signals:
  // A window was made (several parts bind their controls to it, in the
  // order they connected).
  void windowCreated(TfrmPM &window);

private:
  void Opened(TConversation *conversation);
  void Closing(TConversation *conversation);

  TConversationManager &manager_;
  QList<QPointer<TfrmPM>> windows_;
  QSize size_;
  QPoint lastPlace_;
  bool placed_ = false;
};
