// Conversation windows bound to the shared display effects: their Shadow and
// Tattoo buttons follow one state, their colour menu opens the effect
// windows, and a smiley button sits beside the Tattoo button.

#include "conversations/CConversationManager.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMLook.h"
#include "settings/ui/CDisplayLooks.h"
#include "settings/ui/FShadowEditor.h"
#include "support/CVirtualClock.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Two windows are bound to one TDisplayLooks, and a toggle in either window must show up in the
// other window, in the looks and in the manager's style.
TEST(PMLooks, ShadowAndTattooButtonsOfEveryWindowShareOneState) {
  QTemporaryDir folder;
  TVirtualClock clock;
  TPreferences prefs;
  prefs.pms = TWhoRule::Anyone;
  TConversationManager manager{clock};
  manager.SetPreferences(&prefs);
  manager.SetProgramFolder(folder.path());
  manager.OwnName = [] { return QStringLiteral("me"); };
  TSettings settings;
  TRoomLook roomLook;
  // The looks read and write the temporary folder and a Backgrounds.ini inside it, never a real
  // settings folder.
  TDisplayLooks looks(settings, roomLook, folder.path(), folder.filePath("Backgrounds.ini"));
  QStringList effects;
  TConversationWindows windows{manager};
  // The binding is connected before any conversation opens, so each window is bound as it is made.
  // The callback records the window's object name each time the effect windows are asked for.
  QObject::connect(&windows, &TConversationWindows::windowCreated, &windows, [&](TfrmPM &window) {
    BindConversationLooks(window, looks, [&](TfrmPM &pm) { effects << pm.objectName(); });
  });
  manager.OpenConversation("bob");
  manager.OpenConversation("carol");
  TfrmPM *bob = windows.WindowOf("bob");
  TfrmPM *carol = windows.WindowOf("carol");
  ASSERT_TRUE(bob && carol);

  bob->btnShadow->click();
  EXPECT_TRUE(carol->btnShadow->isChecked());
  EXPECT_TRUE(looks.TextShadow());
  EXPECT_TRUE(manager.Style().textShadow);
  // The looks' shadow window is closed before carol's click turns the shadow off in both windows
  // and in the style.
  looks.ShadowWindow().close();
  carol->btnShadow->click();
  EXPECT_FALSE(bob->btnShadow->isChecked());
  EXPECT_FALSE(manager.Style().textShadow);

  EXPECT_TRUE(carol->btnTattoo->isEnabled());
  // Tattoo is set on in the settings and carol's button is checked directly. The click then
  // unchecks it, which turns tattoo off in the settings and in bob's window.
  settings.tattoo.enabled = true;
  carol->btnTattoo->setChecked(true);
  carol->btnTattoo->click(); // clicked up: off everywhere
  EXPECT_FALSE(settings.tattoo.enabled);
  EXPECT_FALSE(bob->btnTattoo->isChecked());

  // Both effect items are found by object name. Triggering the colour effects item calls the
  // callback exactly once.
  auto *colourEffects = bob->pmColour->findChild<QAction *>("miColourEffects");
  ASSERT_NE(colourEffects, nullptr);
  EXPECT_NE(bob->pmColour->findChild<QAction *>("miUsernameEffects"), nullptr);
  colourEffects->trigger();
  EXPECT_EQ(effects.size(), 1);
  auto *smileys = bob->findChild<QToolButton *>("btnSmileys");
  ASSERT_NE(smileys, nullptr);
  EXPECT_FALSE(smileys->accessibleName().isEmpty());
}

} // namespace
