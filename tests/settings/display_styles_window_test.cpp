// The display-styles window and its font dialog.

#include "settings/CDisplayStyles.h"
#include "settings/ULanguage.h"
#include "settings/ui/FAdvDisp.h"
#include "settings/ui/FFont.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder for AdvDisplay.ini and a default TDisplayStyles that the
// window edits in place.
class DisplayStylesWindowTest : public ::testing::Test {
protected:
  QString File() const { return dir.filePath(QStringLiteral("AdvDisplay.ini")); }
  QTemporaryDir dir;
  TDisplayStyles styles;
};

// Clicking a sample passes its current style (Tahoma) to EditStyle and writes the result straight
// into the shared styles. It updates the sample's font and fires OnStylesChanged. An empty
// optional changes nothing and fires nothing. Typed template text applies at once, but the file is
// only written at close, which reports true to OnSaved.
TEST_F(DisplayStylesWindowTest, AChosenStyleShowsAtOnceAndTheFileIsWrittenAtClose) {
  TfrmAdvDisp window(styles, File());
  int changes = 0;
  window.OnStylesChanged = [&changes] { ++changes; };
  const TDisplayStyle chosen{
      QStringLiteral("Verdana"), 12, QColor(0x12, 0x34, 0x56), false, true, false};
  window.EditStyle = [&chosen](const TDisplayStyle &current) {
    EXPECT_EQ(current.face, QStringLiteral("Tahoma")) << "the dialog starts from the style";
    return std::optional<TDisplayStyle>(chosen);
  };
  window.samples[size_t(TDisplayStyleId::ListAdminUsername)]->click();
  EXPECT_EQ(styles.Style(TDisplayStyleId::ListAdminUsername), chosen) << "others read it live";
  EXPECT_EQ(window.samples[size_t(TDisplayStyleId::ListAdminUsername)]->font().family(),
            QStringLiteral("Verdana"));
  EXPECT_EQ(changes, 1);
  window.EditStyle = [](const TDisplayStyle &) { return std::optional<TDisplayStyle>(); };
  window.samples[size_t(TDisplayStyleId::YourUsername)]->click(); // cancelled
  EXPECT_EQ(styles.Style(TDisplayStyleId::YourUsername),
            TDisplayStyles::DefaultStyle(TDisplayStyleId::YourUsername));
  EXPECT_EQ(changes, 1);

  QTest::keyClicks(window.edEnters, QStringLiteral("!"));
  EXPECT_EQ(styles.EntersTemplate(), QStringLiteral("<username> enters!"));
  EXPECT_FALSE(QFile::exists(File()));
  QList<bool> saved;
  window.OnSaved = [&saved](bool ok) { saved << ok; };
  window.show();
  window.btnClose->click();
  EXPECT_EQ(saved, QList<bool>{true});
  TDisplayStyles read;
  read.Load(File());
  EXPECT_EQ(read.Style(TDisplayStyleId::ListAdminUsername), chosen);
  EXPECT_EQ(read.EntersTemplate(), QStringLiteral("<username> enters!"));
}

// Defaults asks the same question on each click. A refusal leaves every style as it is. A yes
// resets all styles except ListGamingUsername and refreshes the leaves field to the default
// template.
TEST_F(DisplayStylesWindowTest, DefaultsAsksFirstAndSparesTheGamingUsername) {
  const TDisplayStyle changed{QStringLiteral("Courier"), 20, QColor(1, 2, 3), true, true, true};
  styles.SetStyle(TDisplayStyleId::ListGamingUsername, changed);
  styles.SetStyle(TDisplayStyleId::SystemMessage, changed);
  styles.SetLeavesTemplate(QStringLiteral("bye"));
  TfrmAdvDisp window(styles, File());
  EXPECT_EQ(window.edLeaves->text(), QStringLiteral("bye"));
  QStringList asked;
  bool answer = false;
  window.Confirm = [&](const QString &question) {
    asked << question;
    return answer;
  };
  window.btnDefaults->click();
  EXPECT_EQ(styles.Style(TDisplayStyleId::SystemMessage), changed) << "refused";
  answer = true;
  window.btnDefaults->click();
  EXPECT_EQ(asked, QStringList(2, QStringLiteral(
                                      "Are you sure you want to reset back to default settings?")));
  EXPECT_EQ(styles.Style(TDisplayStyleId::SystemMessage),
            (TDisplayStyle{QStringLiteral("Tahoma"), 9, QColor(0, 0, 0), true, false, false}));
  EXPECT_EQ(styles.Style(TDisplayStyleId::ListGamingUsername), changed);
  EXPECT_EQ(window.edLeaves->text(), QStringLiteral("<username> leaves"));
}

// An uninstalled face name is kept as given. A size of "huge" is read as 10. An invalid QColor
// returned by the colour chooser counts as cancelled and keeps the previous blue.
TEST_F(DisplayStylesWindowTest, TheFontDialogKeepsAFaceNotInstalledAndReadsABadSizeAs10) {
  TfrmFont font;
  const TDisplayStyle style{
      QStringLiteral("No Such Face 123"), 14, QColor(0xFF, 0, 0), true, false, true};
  font.SetStyle(style);
  EXPECT_EQ(font.ChosenStyle(), style);
  font.btnItalic->click();
  font.ChooseColour = [](const QColor &) { return QColor(0, 0, 0xFF); };
  font.btnColour->click();
  font.cbSize->setCurrentText(QStringLiteral("huge"));
  EXPECT_EQ(font.ChosenStyle(), (TDisplayStyle{QStringLiteral("No Such Face 123"), 10,
                                               QColor(0, 0, 0xFF), true, true, true}));
  font.ChooseColour = [](const QColor &) { return QColor(); }; // cancelled
  font.btnColour->click();
  EXPECT_EQ(font.ChosenStyle().colour, QColor(0, 0, 0xFF));
}

// Both the styles window and the font dialog must give each named, non-internal, non-label child a
// non-empty accessible name.
TEST_F(DisplayStylesWindowTest, EveryControlHasAnAccessibleName) {
  TfrmAdvDisp window(styles, File());
  TfrmFont font;
  for (QWidget *top : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&font)}) {
    top->show();
    for (QWidget *widget : top->findChildren<QWidget *>()) {
      if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")) ||
          widget->inherits("QLabel"))
        continue;
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
      ASSERT_NE(face, nullptr);
      EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << widget->objectName().toStdString();
    }
  }
}

} // namespace

namespace {

// The texts are read when the dialog is built, so clearing the language right after leaves the
// Spanish title and Cancel text in place.
TEST(FontDialog, TakesTheCurrentLanguageWhenMade) {
  CurrentLanguage().LoadFromText(
      u"d_frmFont_wnd_title:=Letra\nd_frmFont_btn_btnCancel:=Cancelar\n");
  TfrmFont font;
  CurrentLanguage().Clear();
  EXPECT_EQ(font.windowTitle(), QStringLiteral("Letra"));
  EXPECT_EQ(font.btnCancel->text(), QStringLiteral("Cancelar"));
}

} // namespace
