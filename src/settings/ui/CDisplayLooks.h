#pragma once
// TDisplayLooks: the user's display effects as the room and conversation
// windows share them. It owns the long-lived effect windows (display
// backgrounds, shadow editor, tattoo selector, zoom) and keeps the windows'
// Shadow and Tattoo buttons in step through its signals:
//
// - Backgrounds: ApplyBackgrounds puts the background of "Backgrounds.ini"
//   (or the seasonal one) on the room display and every open conversation
//   display.
// - Text shadow: one state for the room and every conversation (the room's
//   Shadow button); a button going down opens the shadow editor for "chat".
// - Tattoo: a Tattoo button clicked up switches the tattoo off; clicked down,
//   it stays up and the selector opens, whose "Use" switches it on.
// - Name effects: the "Username Effects" window, whose shadow goes through
//   the same shadow editor for "user".
//
// The values live where they are stored: the messenger's settings (name
// effects, tattoo), the room's look (shadow, zoom) and the background
// settings; the outgoing style is told of every change.

#include "settings/CBackgrounds.h"
#include "settings/CRoomLook.h"
#include "settings/CSettings.h"

#include <QList>
#include <QObject>

#include <functional>

class QWidget;
class TChatDisplay;
class TfrmDisplayBackground;
class TfrmShadowEditor;
class TfrmTattoo;
class TfrmZoom;

class TDisplayLooks : public QObject {
  Q_OBJECT
public:
  // backgroundsFile: "Backgrounds.ini", read now and written when the
  // backgrounds window closes and at exit.
  TDisplayLooks(TSettings &settings, TRoomLook &roomLook, QString programFolder,
                QString backgroundsFile, QObject *parent = nullptr);
  ~TDisplayLooks() override;

  // Where the displays are: the room display, and those of the open
  // conversations.
  std::function<TChatDisplay *()> RoomDisplay;
  std::function<QList<TChatDisplay *>()> ConversationDisplays;
  // True when the displays use the CEF page engine (rendering preference).
  std::function<bool()> UsesCef;
  // True while the room's "Grinch Mode" button is up.
  std::function<bool()> SeasonalMode;
  // A value the outgoing style or format carries changed (text shadow, name
  // effects, tattoo).
  std::function<void()> OnOutgoingChanged;
  // The name effects window closed: "Settings.ini" is written at once.
  std::function<void()> SaveSettings;

  void ApplyBackgrounds();
  // The values ApplyBackgrounds gives now.
  TBackgroundValues CurrentBackgrounds() const;
  void ShowBackgrounds();
  [[nodiscard]] bool SaveBackgrounds() const;

  // A window's Shadow button was clicked into the given state.
  void ShadowButtonClicked(bool down);
  bool TextShadow() const { return roomLook_.shadow; }
  // The shadow editor for "chat" or "user".
  void EditShadow(const QString &target);

  // A window's Tattoo button was clicked into the given state.
  void TattooButtonClicked(bool down);
  bool Tattoo() const { return settings_.tattoo.enabled; }

  // Opens "Username Effects", modal.
  void EditUsernameEffects(QWidget *parent);
  // Opens the smiley picker at the pointer; the chosen code goes to insert.
  void PickSmileyFor(QWidget *parent, std::function<void(const QString &code)> insert);

  TBackgroundSettings &Backgrounds() { return backgrounds_; }
  TRoomLook &RoomLook() { return roomLook_; }

  // The backgrounds, shadow and tattoo windows, each made when first asked
  // for (in the language chosen then): start-up does not build them.
  TfrmDisplayBackground &BackgroundsWindow();
  TfrmShadowEditor &ShadowWindow();
  TfrmTattoo &TattooWindow();
  TfrmZoom *frmZoom = nullptr;

signals:
  // Every Shadow button shows this state.
  void textShadowChanged(bool on);
  // Every Tattoo button shows this state.
  void tattooChanged(bool on);

private:
  void ShadowEdited(const QString &target, const QString &kind, const QColor &colour);
  void OutgoingChanged();

  TSettings &settings_;
  TRoomLook &roomLook_;
  QString programFolder_;
  QString backgroundsFile_;
  TBackgroundSettings backgrounds_;
  TfrmDisplayBackground *frmDisplayBackground_ = nullptr;
  TfrmShadowEditor *frmShadowEditor_ = nullptr;
  TfrmTattoo *frmTattoo_ = nullptr;
};
