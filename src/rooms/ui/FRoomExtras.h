#pragma once
// TRoomExtrasWindows: the room's extras in the windows. It owns the
// translator, the room's extras and their small windows, adds their controls
// to the room window (the custom button bar, "Invite", the avatar switch and
// catalogue, "Display Pictures", the greeting items, the outgoing translation
// choice), binds the room display's and every conversation window's links
// (text links translate one post, avatar links open the avatar menu, video
// links open the viewer) and answers invitations. It keeps "Buttons.ini" and
// "AutoTranslate.ini"; its switches (avatars, the user's avatar, the button
// bar and its place, the outgoing translation choice shown) are kept in the
// room window's "Chat.ini" record.

#include "compose/CTranslator.h"
#include "conversations/UAvatars.h"
#include "rooms/CButtonBar.h"
#include "rooms/CRoomExtras.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;
class TConversationManager;
class THttpClient;
class TPreferences;
class TRoomSession;
class TSessionSupervisor;
class TfrmAvatars;
class TfrmChat;
class TfrmMultiDisplayPic;
class TfrmPM;
class TfrmYouTube;
class TButtonBarWidget;

struct TRoomExtrasSetup {
  TSessionSupervisor &session;
  TRoomSession &room;
  TfrmChat &window;
  TConversationManager &conversations;
  TPreferences &preferences;
  THttpClient &http;
  QString programFolder;
};

class TRoomExtrasWindows : public QObject {
  Q_OBJECT
public:
  explicit TRoomExtrasWindows(const TRoomExtrasSetup &setup, QObject *parent = nullptr);
  ~TRoomExtrasWindows() override;

  // Every conversation window, once made.
  void ConversationWindowCreated(TfrmPM &window);
  // Writes "Buttons.ini" and "AutoTranslate.ini".
  void Save();

  TTranslator &Translator() { return translator_; }
  TRoomExtras &Extras() { return extras_; }
  TButtonList &Buttons() { return buttons_; }
  const QString &ChosenAvatar() const;
  bool AvatarsShown() const;
  // Opens the avatar menu for an avatar name.
  void AvatarMenu(const QString &avatar, bool fromCatalogue);
  // The room display's and every conversation display's avatar scripts.
  void SetAvatarsShown(bool shown);
  void UseAvatar(const QString &avatar);
  // Adds the avatar to the avatar block list and strips it from every display.
  void BlockAvatar(const QString &avatar);
  // The avatar left the avatar block list (in the preferences): every display
  // shows it again.
  void AvatarUnblocked(const QString &avatar);
  // "Button Bar" and "Position" of the View menu.
  void SetButtonBar(bool shown, bool top);
  // "Show Auto Translator Options" of the input menu: the outgoing
  // translation choice in the room and in every conversation window.
  void SetAutoTranslatorShown(bool shown);

  QMenu *pmView = nullptr;
  QAction *miButtonBar = nullptr;
  QAction *miButtonsTop = nullptr;
  QAction *miButtonsBottom = nullptr;
  QAction *miShowAutoTranslate = nullptr;
  QAction *miInvite = nullptr; // "Invite User" in the Chat menu
  QToolButton *btnInvite = nullptr;
  QToolButton *btnAvatars = nullptr;
  QToolButton *btnAvatar = nullptr;
  QToolButton *btnViewDisplayPics = nullptr;
  QComboBox *cbAutoTranslate = nullptr;
  TButtonBarWidget *buttonBar = nullptr;

  // What the windows ask the user; tests replace them so nothing blocks.
  std::function<bool(const QString &question)> AskYesNo;

  // The button menu (pmBtn) of the custom button at a place of the page:
  // "Add" and "Import" always, "Modify" and "Remove" for a button with an
  // entry (captioned with the button's caption).
  std::unique_ptr<QMenu> ButtonMenu(int entry);

private:
  QString WebServer() const;
  QString File(const QString &name) const;
  void Configure();
  void BuildControls();
  void BuildViewMenu();
  void InputMenu(const QPoint &at);
  void DisplayLink(const QString &link);
  void TextMenu(int number, class TPostTranslations &posts);
  void Invite();
  void Invited(const QString &inviter, const QString &room);
  void ShowDisplayPictures();
  void OpenCatalogue();
  void EditGreeting();
  void ButtonClicked(int entry, bool rightClick);
  void EditButton(int entry);
  void ImportButtons();
  void SaveButtons();
  // "View YouTube Video In Viewer" of the room's and every conversation's
  // link menu.
  void ViewVideoInViewer(const QString &link);
  bool Ask(const QString &question) const;
  void ForEachDisplay(const std::function<void(class TChatDisplay &)> &run);

  TSessionSupervisor &session_;
  TRoomSession &room_;
  TfrmChat &window_;
  TConversationManager &conversations_;
  TPreferences &preferences_;
  QString programFolder_;
  // Translations are many small requests: they go straight over their own
  // connections rather than through the general client.
  std::unique_ptr<THttpClient> translationHttp_;
  TTranslator translator_;
  TTranslationQueue outgoing_;
  TRoomExtras extras_;
  TButtonList buttons_;
  TAvatarMarkups avatarMarkups_;
  QString avatarFolder_; // on the web server, as last configured
  QList<QPointer<TfrmPM>> conversationWindows_;
  std::unique_ptr<TfrmAvatars> avatars_;
  std::unique_ptr<TfrmYouTube> viewer_;
  std::unique_ptr<TfrmMultiDisplayPic> pictures_;
};
