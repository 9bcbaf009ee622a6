// The main window after a language change: texts it sets in code follow.

#include "shell/session_fixture.h"

#include "settings/ULanguage.h"
#include "shell/ui/FMessenger.h"

#include <QLabel>

namespace {

class MessengerLanguageTest : public SessionTest {
protected:
  // The window is freed before the language is cleared, so the next test starts with the default
  // texts.
  void TearDown() override {
    window.reset();
    CurrentLanguage().Clear();
  }
  std::unique_ptr<TfrmMessenger> window;
};

TEST_F(MessengerLanguageTest, TheContactCounterShowsTheCurrentCountsInTheNewWord) {
  CreateSession();
  window = std::make_unique<TfrmMessenger>(*session);
  SignIn();
  ASSERT_TRUE(BothConnected());
  // The test waits until the counter shows 1/1, so the refresh has real counts to keep.
  net->AddContactAs(QStringLiteral("alice"), QStringLiteral("Kivi"), QStringLiteral("hello"));
  ASSERT_TRUE(Pump([this] { return window->lblOnline->text() == QStringLiteral("Online: 1/1"); }))
      << window->lblOnline->text().toStdString();

  // The loaded text replaces only the counter's word. After RefreshLanguageTexts the label keeps
  // the same 1/1 counts under the new word.
  CurrentLanguage().LoadFromText(u"txt_msgr_online:=Conectados\n");
  window->RefreshLanguageTexts();
  EXPECT_EQ(window->lblOnline->text(), QStringLiteral("Conectados: 1/1"));
}

} // namespace
