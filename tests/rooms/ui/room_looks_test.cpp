// The room window's effect buttons bound to the shared display effects: the
// seasonal mode, the text shadow and tattoo buttons, the restored zoom, and
// the texts refreshed after a language change.

#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatLook.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/CDisplayLooks.h"
#include "settings/ui/FShadowEditor.h"
#include "settings/ui/FTattoo.h"
#include "shell/CSessionSupervisor.h"
#include "support/CVirtualClock.h"
#include "support/HtmlViewTesting.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary program folder holding the two seasonal pictures. Members are
// built in declaration order, so the supervisor gets the clock and the room session gets the
// supervisor. They are destroyed in reverse order, so the room session goes before the supervisor
// and clock it was given.
class RoomLooksTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
    // Opening a file for writing creates it empty, which is enough because these tests only look
    // for the pictures' paths in the style sheet and the room background.
    QFile picture(folder.filePath("XmasULBG.bmp"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    QFile display(folder.filePath("XmasCEFBG.png"));
    ASSERT_TRUE(display.open(QIODevice::WriteOnly));
  }
  QTemporaryDir folder;
  TVirtualClock clock;
  TSessionSupervisor session{clock};
  TRoomSession room{session};
  // The settings and room look are fixture members so each test can read what the looks object
  // changed, and they outlive the looks object built inside the test.
  TSettings settings;
  TRoomLook roomLook;
};

TEST_F(RoomLooksTest, SeasonalModeStartsOffAndShowsItsPicturesWhileUp) {
  TfrmChat window(&room, folder.path());
  TDisplayLooks looks(settings, roomLook, folder.path(), folder.filePath("Backgrounds.ini"));
  BindRoomLooks(window, looks, folder.path());
  // This one button both shows and drives the seasonal mode, so its checked state is read before
  // and after each click.
  QToolButton *grinch = window.lookBar->btnGrinch;
  EXPECT_TRUE(grinch->isChecked()); // down: off
  // With seasonal mode off, the room background is the plain colour and the user list has no style
  // sheet at all.
  EXPECT_EQ(looks.CurrentBackgrounds().room, "#F4F4F4");
  EXPECT_TRUE(window.vstUserList->styleSheet().isEmpty());
  // Raising the button turns the mode on: the user list's style sheet names the list picture, and
  // the room background names the display picture from the same folder.
  grinch->click();
  EXPECT_TRUE(window.vstUserList->styleSheet().contains(folder.filePath("XmasULBG.bmp")));
  EXPECT_TRUE(looks.CurrentBackgrounds().room.contains("XmasCEFBG.png"));
  // The second click must undo both changes, not only the button state.
  grinch->click();
  EXPECT_TRUE(window.vstUserList->styleSheet().isEmpty());
  EXPECT_EQ(looks.CurrentBackgrounds().room, "#F4F4F4");
}

TEST_F(RoomLooksTest, ShadowAndTattooButtonsFollowTheSharedState) {
  // The zoom is stored before the window and looks exist, so binding is what applies it: a stored
  // 1.5 must show as a display zoom of 2.5.
  roomLook.zoomFactor = 1.5;
  TfrmChat window(&room, folder.path());
  TDisplayLooks looks(settings, roomLook, folder.path(), folder.filePath("Backgrounds.ini"));
  BindRoomLooks(window, looks, folder.path());
  EXPECT_DOUBLE_EQ(window.wbDisplay->Zoom(), 2.5); // the stored zoom, applied

  // One click turns on the shared shadow and opens its editor aimed at the chat display.
  window.lookBar->btnShadow->click();
  EXPECT_TRUE(looks.TextShadow());
  EXPECT_TRUE(looks.ShadowWindow().isVisible());
  EXPECT_EQ(looks.ShadowWindow().Target(), "chat");
  looks.ShadowWindow().close();
  // The window's button follows the shared state, so a release reported from elsewhere raises this
  // button too.
  looks.ShadowButtonClicked(false); // a conversation's button went up
  EXPECT_FALSE(window.lookBar->btnShadow->isChecked());

  // The tattoo button only opens its window; its checked state waits for the choice made there.
  window.lookBar->btnTattoo->click();
  EXPECT_FALSE(window.lookBar->btnTattoo->isChecked()); // up until "Use"
  ASSERT_TRUE(looks.TattooWindow().isVisible());
  looks.TattooWindow().btnUse->click();
  EXPECT_TRUE(window.lookBar->btnTattoo->isChecked());
  EXPECT_TRUE(settings.tattoo.enabled);
  // Clicking the lowered button turns the tattoo off in the settings, with no window in between.
  window.lookBar->btnTattoo->click();
  EXPECT_FALSE(settings.tattoo.enabled);
}

TEST_F(RoomLooksTest, ALanguageChangeRefreshesTheTextsSetByCode) {
  TfrmChat window(&room, folder.path());
  // Only the welcome key is loaded; any text without a key keeps its built-in English.
  CurrentLanguage().LoadFromText(u"txt_chat_welcome:=Bienvenido al chat\n");
  window.RefreshLanguageTexts("Spanish");
  EXPECT_EQ(window.StatusText(), "Bienvenido al chat");
  // After the Spanish refresh the block button still keeps at least 51 pixels of width.
  EXPECT_GE(window.btnBlock->width(), 51);
  // Clearing the language and refreshing as English must bring back the built-in status text, not
  // leave the Spanish one.
  CurrentLanguage().Clear();
  window.RefreshLanguageTexts("English");
  EXPECT_EQ(window.StatusText(), "Welcome to Chat");
}

TEST_F(RoomLooksTest, TheBackgroundReachesTheRoomPageWhateverItsPath) {
  // A folder name that would end the CSS address and add a rule of its own.
  const QString hostile = folder.filePath("x'); color: red; background: url('y");
  // The folder name has no slash, so mkpath makes a single folder with the hostile name inside the
  // temporary folder.
  ASSERT_TRUE(QDir().mkpath(hostile));
  const QString picture = hostile + "/bg.png";
  QFile file(picture);
  // The picture exists but is empty; only its address matters to the page.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TfrmChat window(&room, folder.path());
  TDisplayLooks looks(settings, roomLook, folder.path(), folder.filePath("Backgrounds.ini"));
  BindRoomLooks(window, looks, folder.path());
  // The image and right alignment are set on the shared backgrounds and take effect only with the
  // ApplyBackgrounds call below.
  looks.Backgrounds().image = picture;
  looks.Backgrounds().hRight = true;
  window.show();
  looks.ApplyBackgrounds();
  THtmlView &view = *window.wbDisplay;
  // The page takes the new style after the call returns, so the test polls until the body reports
  // any background image or kHtmlViewWait runs out.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Evaluate(view, "document.body.style.backgroundImage").toString() != ""; },
      kHtmlViewWait));
  const QString image = Evaluate(view, "document.body.style.backgroundImage").toString();
  // mid(5, size - 7) strips the five characters of url(" and the two of "), which leaves the bare
  // file URL. That URL must turn back into exactly the picture's path, so the quote, semicolons
  // and parentheses in the folder name were carried as part of the address.
  EXPECT_TRUE(image.startsWith("url(\"file://")) << image.toStdString();
  EXPECT_EQ(QUrl(image.mid(5, image.size() - 7)).toLocalFile(), picture);
  // An empty colour shows that the folder name's color rule never became a rule of its own.
  EXPECT_EQ(Evaluate(view, "document.body.style.color").toString(), "");
  // With hRight set, the picture is shown once, on the right.
  EXPECT_EQ(Evaluate(view, "document.body.style.backgroundRepeat").toString(), "no-repeat");
  EXPECT_TRUE(
      Evaluate(view, "document.body.style.backgroundPositionX").toString().contains("right"));
}

} // namespace
