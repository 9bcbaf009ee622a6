/*
 * Connects a conversation window to the shared display looks. The Shadow and Tattoo buttons first
 * take the current state and then follow it both ways. It adds a smiley button after Tattoo, adds
 * the effect items to the format bar and applies the conversation background.
 */
#include "conversations/ui/FPMLook.h"

#include "conversations/ui/FFormatBar.h"
#include "conversations/ui/FPM.h"
#include "markup/display/CBriskEdit.h"
#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayMenus.h"
#include "settings/ui/CDisplayLooks.h"

#include <QBoxLayout>
#include <QMenu>
#include <QToolButton>

void BindConversationLooks(TfrmPM &window, TDisplayLooks &looks,
                           std::function<void(TfrmPM &window)> editColourEffects) {
  // The display menu's background item opens the looks' background choices.
  window.DisplayMenus().AdjustBackground = [&looks] { looks.ShowBackgrounds(); };
  window.btnShadow->setChecked(looks.TextShadow());
  window.btnTattoo->setEnabled(true);
  window.btnTattoo->setChecked(looks.Tattoo());
  QObject::connect(&looks, &TDisplayLooks::textShadowChanged, window.btnShadow,
                   &QToolButton::setChecked);
  QObject::connect(&looks, &TDisplayLooks::tattooChanged, window.btnTattoo,
                   &QToolButton::setChecked);
  QObject::connect(window.btnShadow, &QToolButton::clicked, &looks,
                   [&looks](bool down) { looks.ShadowButtonClicked(down); });
  QObject::connect(window.btnTattoo, &QToolButton::clicked, &looks,
                   [&looks](bool down) { looks.TattooButtonClicked(down); });

  // The smiley picker, beside the Tattoo button.
  auto *smileys = new QToolButton(&window);
  smileys->setObjectName(QStringLiteral("btnSmileys"));
  smileys->setText(QStringLiteral("Smileys"));
  smileys->setAccessibleName(QStringLiteral("Insert a smiley"));
  smileys->setToolTip(smileys->accessibleName());
  // The smiley button goes right after btnTattoo in the first layout that holds it; if none does,
  // it keeps the window as parent but has no place in a layout.
  for (QBoxLayout *row : window.findChildren<QBoxLayout *>())
    if (const int at = row->indexOf(window.btnTattoo); at >= 0) {
      row->insertWidget(at + 1, smileys);
      break;
    }
  QObject::connect(smileys, &QToolButton::clicked, &window, [&window, &looks] {
    // The chosen smiley's code is inserted at the input's cursor and the focus returns to the
    // input.
    looks.PickSmileyFor(&window, [&window](const QString &code) {
      window.reInput->insertPlainText(code);
      window.reInput->setFocus();
    });
  });

  // The colour-effects function is moved into the item, and an empty one makes that item do
  // nothing.
  window.formatBar->AddEffectItems(
      [&window, edit = std::move(editColourEffects)] {
        if (edit)
          edit(window);
      },
      [&window, &looks] { looks.EditUsernameEffects(&window); });

  // The display is ready for its background once the window is made.
  const TBackgroundValues values = looks.CurrentBackgrounds();
  window.Display().ModifyBG(values.conversation);
}
