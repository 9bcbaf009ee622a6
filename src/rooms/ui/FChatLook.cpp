/*
 * Builds the room window's row of display-effect buttons and wires them to the shared effects
 * (TDisplayLooks), the room's display and its member list, then keeps the window's
 * language-dependent texts and widths current. BindRoomLooks works in both directions: the
 * effects' change signals set the Shadow and Tattoo buttons, and the user's clicks go back through
 * the effects. It also hands the effects callbacks that return the room display and the seasonal
 * state. Its lambdas hold references to the room and the looks, so both must live as long as these
 * connections.
 */
#include "rooms/ui/FChatLook.h"

#include "common/UFiles.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayMenus.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "settings/CBackgrounds.h"
#include "settings/UDisplayEffects.h"
#include "settings/ULanguage.h"
#include "settings/ui/CDisplayLooks.h"
#include "settings/ui/FZoom.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// The member list's seasonal picture, anchored at the list's bottom left.
void ShowSeasonalList(TfrmChat &room, const QString &programFolder, bool on) {
  // When the mode is off, or no picture is found, the path is empty and the style sheet is
  // cleared, which removes the picture.
  const QString picture =
      on ? FindExistingFileNoCase(programFolder, QLatin1String(kSeasonalListPicture)) : QString();
  room.vstUserList->setStyleSheet(
      picture.isEmpty() ? QString()
                        : QStringLiteral("QListView { background-image: %1; background-repeat: "
                                         "no-repeat; background-position: bottom left; }")
                              .arg(StyleSheetUrl(picture)));
}

} // namespace

TChatLookBar::TChatLookBar(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("paLook"));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  btnShadow = MakeBarButton(this, "btnShadow", QStringLiteral("Shadow"),
                            QStringLiteral("Text shadow"), true);
  btnTattoo =
      MakeBarButton(this, "btnTattoo", QStringLiteral("Tattoo"), QStringLiteral("Tattoo"), true);
  btnZoom = MakeBarButton(this, "btnZoom", QStringLiteral("Zoom"), QStringLiteral("Zoom"), false);
  btnGrinch = MakeBarButton(this, "btnGrinch", QStringLiteral("Grinch Mode"),
                            QStringLiteral("Grinch Mode"), true);
  btnSmileys = MakeBarButton(this, "btnSmileys", QStringLiteral("Smileys"),
                             QStringLiteral("Insert a smiley"), false);
  // The layout order differs from the creation order: Smileys comes first in the row.
  for (QToolButton *button : {btnSmileys, btnShadow, btnTattoo, btnZoom, btnGrinch})
    layout->addWidget(button);
}

void BindRoomLooks(TfrmChat &room, TDisplayLooks &looks, const QString &programFolder) {
  TChatLookBar &bar = *room.lookBar;
  room.DisplayMenus().AdjustBackground = [&looks] { looks.ShowBackgrounds(); };
  // The seasonal mode is off (the button down) when the room starts.
  bar.btnGrinch->setChecked(true);
  // The buttons start from the effects' current state. The signals below keep them in step, and
  // the user's clicks go through the effects' handlers rather than setting the state directly.
  bar.btnShadow->setChecked(looks.TextShadow());
  bar.btnTattoo->setChecked(looks.Tattoo());
  QObject::connect(&looks, &TDisplayLooks::textShadowChanged, bar.btnShadow,
                   &QToolButton::setChecked);
  QObject::connect(&looks, &TDisplayLooks::tattooChanged, bar.btnTattoo, &QToolButton::setChecked);
  QObject::connect(bar.btnShadow, &QToolButton::clicked, &looks,
                   [&looks](bool down) { looks.ShadowButtonClicked(down); });
  QObject::connect(bar.btnTattoo, &QToolButton::clicked, &looks,
                   [&looks](bool down) { looks.TattooButtonClicked(down); });

  looks.RoomDisplay = [&room] { return &room.Display(); };
  // The state is inverted: a checked (down) Grinch button means the seasonal mode is off.
  looks.SeasonalMode = [&bar] { return !bar.btnGrinch->isChecked(); };
  // The setChecked call above runs before this connection exists, so it triggers no restyling.
  // programFolder is captured by value because the reference parameter would not outlive this
  // call.
  QObject::connect(bar.btnGrinch, &QToolButton::toggled, &looks,
                   [&room, &looks, programFolder](bool down) {
                     ShowSeasonalList(room, programFolder, !down);
                     looks.ApplyBackgrounds();
                   });

  // The zoom works only with the CEF page engine.
  room.wbDisplay->SetZoom(ViewZoomOfFactor(looks.RoomLook().zoomFactor));
  QObject::connect(bar.btnZoom, &QToolButton::clicked, &room, [&room, &looks] {
    // When UsesCef is unset, zooming is allowed; the notice appears only when the check is set and
    // returns false.
    if (looks.UsesCef && !looks.UsesCef()) {
      ShowInformationBox(&room, QStringLiteral("Kivora Messenger"),
                         QStringLiteral("This feature is only available when using the CEF "
                                        "rendering engine."));
      return;
    }
    // Each factor the dialog reports is stored in the room's look and pushed to the view at once.
    ShowZoom(looks.RoomLook().zoomFactor, [&room, &looks](double factor) {
      looks.RoomLook().zoomFactor = factor;
      room.wbDisplay->SetZoom(ViewZoomOfFactor(factor));
    });
  });

  QObject::connect(bar.btnSmileys, &QToolButton::clicked, &room, [&room, &looks] {
    looks.PickSmileyFor(&room, [&room](const QString &code) {
      // The code goes in at the input's cursor, and the focus returns to the input so the user can
      // keep typing.
      room.reInput->insertPlainText(code);
      room.reInput->setFocus();
    });
  });

  // The background follows the room's page: after a join's welcome and 800
  // ms after the display was cleared and reloaded.
  if (TRoomSession *session = room.Session()) {
    QObject::connect(session, &TRoomSession::joined, &looks,
                     [&looks] { looks.ApplyBackgrounds(); });
    QObject::connect(session, &TRoomSession::displayCleared, &looks, [&looks] {
      // Each clear starts its own timer, so clears in quick succession apply the backgrounds once
      // per clear.
      QTimer::singleShot(800, &looks, [&looks] { looks.ApplyBackgrounds(); });
    });
  }
}

void TfrmChat::RefreshLanguageTexts(const QString &language) {
  ShowStatus(LangText(u"txt_chat_welcome", QStringLiteral("Welcome to Chat")));
  // The widths depend on the language because the captions' lengths differ between languages.
  const TRoomWidths widths = RoomWidthsForLanguage(language);
  // The Block button's caption is refreshed before its width is set below, so the size hint
  // reflects the new text.
  UpdateBlockButton();
  // The member counter is only updated when there is a room session; without one it keeps its old
  // text.
  if (room_)
    staUsers->setText(LangText(u"txt_bottom_stat_chatters", QStringLiteral("Chatters")) +
                      QStringLiteral(": ") + QString::number(room_->Members().Count()));
  // The button uses the language's width unless its caption needs more; for example, a language
  // width of 80 with a hint of 95 gives 95.
  btnBlock->setFixedWidth(std::max(widths.blockButton, btnBlock->minimumSizeHint().width()));
  if (voice_)
    voice_->LanguageChanged(widths.userTalkingTime, widths.ownTalkingTime);
}
