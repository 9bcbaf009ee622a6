// What conversations share with the room's extras: the partner's avatar before
// the name, the partner's messages translated in place, one message
// translated from its text link, and what the user sends translated first and
// sent in order.

#include "common/UText.h"
#include "compose/CPostTranslations.h"
#include "compose/CTranslator.h"
#include "conversations/CConversationManager.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

namespace {

class ConversationExtrasTest : public ::testing::Test {
protected:
  void SetUp() override {
    translator.Configure(TTranslator::TService::Network, QStringLiteral("http://web"), {}, {});
    manager.SetPreferences(&prefs);
    manager.SetSmileys(&smileys);
    manager.OwnName = [] { return QStringLiteral("me"); };
    manager.Contact = [](const QString &) -> std::optional<TPartnerFacts> {
      return TPartnerFacts{true, QString(), QString(), QString()};
    };
    manager.SendMessage = [this](const QString &, const QString &text) { sent << text; };
    manager.translator = &translator;
    manager.TranslationLanguageOf = [](const QString &sender) {
      return SameName(sender, QStringLiteral("kivi")) ? QStringLiteral("Spanish") : QString();
    };
    manager.InterfaceLanguage = [] { return QStringLiteral("English"); };
    manager.AvatarMarkup = [](const QString &avatar) {
      return QStringLiteral("<a class=\"avatar_prefix\">") + avatar + QStringLiteral("</a>");
    };
    conversation = manager.OpenConversation(QStringLiteral("Kivi"));
    QObject::connect(conversation, &TConversation::lineRendered,
                     [this](const QString &html, const QString &) { lines << html; });
    QObject::connect(
        conversation, &TConversation::contentModified,
        [this](const QString &id, const QString &html) { modified << id + u'|' + html; });
    conversation->PageReady();
    // PageReady may emit lines; clearing them leaves each test only its own.
    lines.clear();
  }
  int LastNumber() const {
    const qsizetype at = lines.last().indexOf(QLatin1String("id=\"text_"));
    // Reads the digits after `id="text_` (9 characters) up to the next quote, so id="text_12"
    // gives 12. A line without that id gives 0.
    return at < 0 ? 0 : QStringView(lines.last()).mid(at + 9).split(u'"').first().toInt();
  }

  TVirtualClock clock;
  TFakeHttpClient http;
  TTranslator translator{http, clock};
  TConversationManager manager{clock};
  TPreferences prefs;
  TSmileys smileys;
  TConversation *conversation = nullptr;
  QStringList lines, modified, sent;
};

TEST_F(ConversationExtrasTest, PartnersMessageShowsAvatarAndIsTranslatedInPlace) {
  manager.PrivateMessageReceived(
      QStringLiteral("Kivi"),
      QStringLiteral("<font INF ID:KVM VER:132 IDC:$800080$C0C0C0 AV:3.png>hello "
                     "friend"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QLatin1String("<a class=\"avatar_prefix\">3.png</a>")));
  const int number = LastNumber();
  ASSERT_GT(number, 0);
  ASSERT_EQ(http.Requested().size(), 1);
  EXPECT_EQ(http.Requested()[0],
            QStringLiteral("http://web/home/auto_translate?f=auto&t=es&s=hello%20friend&p="));
  // The reply "1\nhola amigo" replaces the message's content in place under its text_N id, and no
  // new line is rendered.
  http.Answer(http.Requested()[0], 200, "1\nhola amigo");
  ASSERT_EQ(modified.size(), 1);
  EXPECT_TRUE(modified[0].startsWith(QStringLiteral("text_%1|").arg(number)));
  EXPECT_TRUE(modified[0].contains(QLatin1String("hola amigo")));

  // Its text link translates it again on request, from its own plain copy.
  const TLinkAction action =
      conversation->LinkClicked(QStringLiteral(" usertext:a_%1_Kivi").arg(number));
  ASSERT_EQ(action.kind, TLinkAction::TranslateMenu);
  EXPECT_EQ(action.number, number);
  conversation->Translations()->TranslatePost(number, QStringLiteral("Translate To German"));
  EXPECT_EQ(http.Requested().last(),
            QStringLiteral("http://web/home/auto_translate?f=auto&t=de&s=hello%20friend&p="));

  EXPECT_EQ(conversation->LinkClicked(QStringLiteral("aban:7.png")).avatar,
            QStringLiteral("7.png"));
  // A malformed link with an extra colon does nothing.
  EXPECT_EQ(conversation->LinkClicked(QStringLiteral("aban:x:y")).kind, TLinkAction::Nothing);
}

TEST_F(ConversationExtrasTest, WhatTheUserSendsIsTranslatedFirst) {
  conversation->SetAutoTranslateChoice(QStringLiteral("Auto Translate To Spanish"));
  conversation->Send(QStringLiteral("hello friend"));
  // With auto translation on, the first message waits for its translation before it is sent.
  EXPECT_TRUE(sent.isEmpty());
  conversation->SetAutoTranslateChoice(QStringLiteral("Never Auto Translate"));
  clock.Advance(TConversation::kLastSentMs);
  conversation->Send(QStringLiteral("as typed"));
  // A message typed as-is still waits behind the untranslated first one, so the two go out in the
  // order typed.
  EXPECT_TRUE(sent.isEmpty()); // waits behind the first
  ASSERT_EQ(http.Requested().size(), 1);
  http.Answer(http.Requested()[0], 200, "1\nhola amigo");
  ASSERT_EQ(sent.size(), 2); // both go once the first is translated, in order
  EXPECT_TRUE(sent[0].endsWith(QLatin1String("hola amigo"))) << sent[0].toStdString();
  EXPECT_TRUE(sent[1].endsWith(QLatin1String("as typed")));

  // Already the interface's language: sent as typed at once.
  conversation->SetAutoTranslateChoice(QStringLiteral("Auto Translate To English"));
  clock.Advance(TConversation::kLastSentMs);
  conversation->Send(QStringLiteral("third"));
  // Spanish was asked for once; English is the interface language, so no request is made and the
  // count stays at 1.
  EXPECT_EQ(http.Requested().size(), 1);
}

} // namespace
