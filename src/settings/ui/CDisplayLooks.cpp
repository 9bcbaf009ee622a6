/*
 * Keeps the display effects that the room and conversation windows share, and passes each change
 * to the stored values, the displays and the other windows. Button clicks and closing editors
 * write into the settings and room look held by reference. They then emit the shadow or tattoo
 * signal, so every window's button shows one state, and call the outgoing-change hook. The effect
 * windows are built on first use and deleted with this object. Each use of an optional hook checks
 * that it is set first.
 */
#include "settings/ui/CDisplayLooks.h"

#include "common/UFiles.h"
#include "common/ui/UWidgets.h"
#include "markup/CSmileys.h"
#include "markup/display/CChatDisplay.h"
#include "settings/UDisplayEffects.h"
#include "settings/ui/FDisplayBackground.h"
#include "settings/ui/FShadowEditor.h"
#include "settings/ui/FSmileyPreview.h"
#include "settings/ui/FTattoo.h"
#include "settings/ui/FUsernameFade.h"
#include "settings/ui/FZoom.h"
#include "settings/ui/UTranslateWindow.h"

#include <utility>

TDisplayLooks::TDisplayLooks(TSettings &settings, TRoomLook &roomLook, QString programFolder,
                             QString backgroundsFile, QObject *parent)
    : QObject(parent), settings_(settings), roomLook_(roomLook),
      programFolder_(std::move(programFolder)), backgroundsFile_(std::move(backgroundsFile)) {
  // The backgrounds are loaded here, so CurrentBackgrounds has values before any window opens.
  backgrounds_.Load(backgroundsFile_);
  frmZoom = new TfrmZoom;
  SetZoomWindow(frmZoom);
}

TDisplayLooks::~TDisplayLooks() {
  // The zoom window is handed back out as nullptr before it is deleted, the reverse of the
  // constructor's steps.
  SetZoomWindow(nullptr);
  delete frmZoom;
  delete frmTattoo_;
  delete frmShadowEditor_;
  delete frmDisplayBackground_;
}

TfrmDisplayBackground &TDisplayLooks::BackgroundsWindow() {
  if (!frmDisplayBackground_) {
    frmDisplayBackground_ = new TfrmDisplayBackground(backgrounds_, backgroundsFile_);
    // The window's own apply action reaches the displays through this object's ApplyBackgrounds.
    frmDisplayBackground_->ApplyBackgrounds = [this] { ApplyBackgrounds(); };
    TranslateWindow(frmDisplayBackground_); // made after start: the chosen language
  }
  return *frmDisplayBackground_;
}

TfrmShadowEditor &TDisplayLooks::ShadowWindow() {
  if (!frmShadowEditor_) {
    frmShadowEditor_ = new TfrmShadowEditor;
    frmShadowEditor_->OnClosed = [this](const QString &target, const QString &kind,
                                        const QColor &colour) {
      ShadowEdited(target, kind, colour);
    };
    TranslateWindow(frmShadowEditor_);
  }
  return *frmShadowEditor_;
}

TfrmTattoo &TDisplayLooks::TattooWindow() {
  if (!frmTattoo_) {
    frmTattoo_ = new TfrmTattoo(settings_.tattoo);
    frmTattoo_->OnSwitched = [this](bool on) {
      emit tattooChanged(on);
      OutgoingChanged();
    };
    TranslateWindow(frmTattoo_);
  }
  return *frmTattoo_;
}

TBackgroundValues TDisplayLooks::CurrentBackgrounds() const {
  // An unset UsesCef counts as CEF, the same rule PickSmileyFor uses to choose its engine.
  const bool cef = !UsesCef || UsesCef();
  QString seasonal;
  // The seasonal picture is looked up only while the hook reports true; otherwise seasonal stays
  // empty.
  if (SeasonalMode && SeasonalMode())
    seasonal = FindExistingFileNoCase(programFolder_, QLatin1String(kSeasonalDisplayPicture));
  return BackgroundValues(backgrounds_, cef, seasonal);
}

void TDisplayLooks::ApplyBackgrounds() {
  const TBackgroundValues values = CurrentBackgrounds();
  if (TChatDisplay *room = RoomDisplay ? RoomDisplay() : nullptr)
    room->ModifyBG(values.room);
  if (ConversationDisplays)
    for (TChatDisplay *display : ConversationDisplays())
      display->ModifyBG(values.conversation);
}

void TDisplayLooks::ShowBackgrounds() {
  TfrmDisplayBackground &window = BackgroundsWindow();
  window.ShowSettings();
  ShowWindow(&window);
}

bool TDisplayLooks::SaveBackgrounds() const {
  return backgrounds_.Save(backgroundsFile_);
}

void TDisplayLooks::ShadowButtonClicked(bool down) {
  roomLook_.shadow = down;
  emit textShadowChanged(down);
  OutgoingChanged();
  // Only a button going down opens the editor. Going up just switches the shared shadow off.
  if (down)
    EditShadow(QStringLiteral("chat"));
}

void TDisplayLooks::EditShadow(const QString &target) {
  // Any target other than "user" edits the room's chat shadow.
  if (target == QLatin1String("user"))
    ShadowWindow().Open(target, settings_.formatting.userShadowType,
                        settings_.formatting.userShadowColour, true);
  else
    ShadowWindow().Open(QStringLiteral("chat"), roomLook_.shadowType, roomLook_.shadowColour);
}

void TDisplayLooks::ShadowEdited(const QString &target, const QString &kind, const QColor &colour) {
  // Only the room branch emits, because the buttons show the room's shadow. The user's name shadow
  // only changes the formatting settings.
  if (target == QLatin1String("user")) {
    settings_.formatting.userShadowType = kind;
    settings_.formatting.userShadowColour = colour;
  } else {
    roomLook_.shadowType = kind;
    roomLook_.shadowColour = colour;
    // The conversations' buttons follow the room's.
    emit textShadowChanged(roomLook_.shadow);
  }
  OutgoingChanged();
}

void TDisplayLooks::TattooButtonClicked(bool down) {
  // Going up switches the tattoo off at once. Going down first re-emits the stored state, so the
  // clicked button stays down only if the tattoo was already on. The selector's OnSwitched handler
  // emits again when the user decides.
  if (!down) {
    settings_.tattoo.enabled = false;
    emit tattooChanged(false);
    OutgoingChanged();
    return;
  }
  // The button stays up until the selector's "Use".
  emit tattooChanged(settings_.tattoo.enabled);
  TattooWindow().Open();
}

void TDisplayLooks::EditUsernameEffects(QWidget *parent) {
  // The window is built anew for each call and is gone once exec returns. Its shadow action reuses
  // the shared shadow editor with the "user" target.
  TfrmUsernameFade window(settings_.formatting, programFolder_, parent);
  window.OpenShadowEditor = [this] { EditShadow(QStringLiteral("user")); };
  window.OnClosed = [this] {
    OutgoingChanged();
    if (SaveSettings)
      SaveSettings();
  };
  window.exec();
}

void TDisplayLooks::PickSmileyFor(QWidget *parent,
                                  std::function<void(const QString &code)> insert) {
  const TRenderingEngine engine =
      !UsesCef || UsesCef() ? TRenderingEngine::CEF : TRenderingEngine::SHDocVW;
  // The picker reports a code and a number. Only the code goes on to insert.
  PickSmiley(
      0, [insert = std::move(insert)](const QString &code, int) { insert(code); }, SharedSmileys(),
      engine, programFolder_, parent);
}

void TDisplayLooks::OutgoingChanged() {
  if (OnOutgoingChanged)
    OnOutgoingChanged();
}
