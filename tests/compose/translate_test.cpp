// Translation: the two services' requests and replies, the menus' choices,
// addresses kept out of a member's post, the per-member list, and the
// translator over the fake HTTP client: results, failures reported once a
// minute, "none", time-outs and the order of what the user sends.

#include "compose/CTranslator.h"
#include "compose/UTranslate.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every reserved character in the text, such as & = + /, is percent-encoded from UTF-8, and the p
// parameter stays empty in every case.
TEST(TranslateTexts, NetworkRequestTarget) {
  struct Case {
    QString text, from, to;
    QByteArray target;
  } cases[] = {
      {"Hello", "auto", "es", "/home/auto_translate?f=auto&t=es&s=Hello&p="},
      // "." becomes a blank, the inverted question mark goes, UTF-8 bytes.
      {QString::fromUtf8("\xC2\xBFQu\xC3\xA9 tal. Bien"), "es", "en",
       "/home/auto_translate?f=es&t=en&s=Qu%C3%A9%20tal%20%20Bien&p="},
      // Nothing of the text can add a parameter.
      {"a&p=1 b+c/d", "auto", "de", "/home/auto_translate?f=auto&t=de&s=a%26p%3D1%20b%2Bc%2Fd&p="},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NetworkTranslateTarget(c.text, c.from, c.to), c.target) << c.text.toStdString();
}

TEST(TranslateTexts, NetworkReplies) {
  struct Case {
    QByteArray reply;
    std::optional<QString> translation;
  } cases[] = {
      {"1\r\nHola amigo", QStringLiteral("Hola amigo")},
      {"1\nsay \\\"hi\\\" \\u003cb\\u003e", QStringLiteral("say \"hi\" <b>")},
      {"1\n\\ud83d\\ude00 ok", QString::fromUtf8("\xF0\x9F\x98\x80 ok")},
      {"1\nQu\xC3\xA9?", QString::fromUtf8("Qu\xC3\xA9?")}, // question marks stay
      {" 0 \r\n", std::nullopt},
      {"2\nfoo", std::nullopt},
      {"Hola", std::nullopt},
      {"1\nbad \\x escape", std::nullopt},
      {"1\nhalf \\ud83d pair", std::nullopt},
      {"1\ncut \\u00", std::nullopt},
      {"1\n\xFF\xFE", std::nullopt}, // not UTF-8
  };
  for (const Case &c : cases) {
    QString reason;
    EXPECT_EQ(ParseNetworkTranslateReply(c.reply, &reason), c.translation) << c.reply.toStdString();
    // Every failure fills in a reason for the caller.
    if (!c.translation)
      EXPECT_FALSE(reason.isEmpty());
  }
}

// The request is a JSON object with q, source, target and format "text", and api_key appears only
// when a key is given. A reply is read from its translatedText string. An error field becomes the
// reason, and anything that is not an object with a string there fails.
TEST(TranslateTexts, LibreTranslateRequestAndReplies) {
  const QJsonObject request =
      QJsonDocument::fromJson(LibreTranslateBody(QStringLiteral("a \"b\""), QStringLiteral("auto"),
                                                 QStringLiteral("pt"), QStringLiteral("k1")))
          .object();
  EXPECT_EQ(request.value("q").toString(), QStringLiteral("a \"b\""));
  EXPECT_EQ(request.value("source").toString(), QStringLiteral("auto"));
  EXPECT_EQ(request.value("target").toString(), QStringLiteral("pt"));
  EXPECT_EQ(request.value("format").toString(), QStringLiteral("text"));
  EXPECT_EQ(request.value("api_key").toString(), QStringLiteral("k1"));
  EXPECT_FALSE(QJsonDocument::fromJson(LibreTranslateBody("x", "auto", "pt", {}))
                   .object()
                   .contains("api_key"));

  QString reason;
  EXPECT_EQ(ParseLibreTranslateReply(R"({"translatedText":"Ol\u00e1 \"x\""})", &reason),
            QString::fromUtf8("Ol\xC3\xA1 \"x\""));
  EXPECT_EQ(ParseLibreTranslateReply(R"({"error":"Invalid API key"})", &reason), std::nullopt);
  EXPECT_EQ(reason, QStringLiteral("Invalid API key"));
  for (const QByteArray &bad : {QByteArray("translatedText"), QByteArray("[\"x\"]"),
                                QByteArray(R"({"translatedText":5})"), QByteArray("{\"a\":")})
    EXPECT_EQ(ParseLibreTranslateReply(bad, &reason), std::nullopt) << bad.toStdString();
}

// "Translate To X" takes auto as the source, while "Translate A To B" names both languages. An
// unknown language gives no codes, and the one-text menu has nine items.
TEST(TranslateTexts, MenuChoices) {
  using C = TTranslationCodes;
  EXPECT_EQ(OneTextTranslation(u"Translate To English"), (C{"auto", "en"}));
  EXPECT_EQ(OneTextTranslation(u"Translate Spanish To English"), (C{"es", "en"}));
  EXPECT_EQ(OneTextTranslation(u"Translate To Swedish"), (C{"auto", "sv"}));
  EXPECT_EQ(OneTextTranslation(u"Translate To Klingon"), std::nullopt);
  EXPECT_EQ(OneTextTranslationItems().size(), 9);
  EXPECT_EQ(OneTextTranslationItems()[1], QStringLiteral("Translate Spanish To English"));

  // "Never Auto Translate" gives nothing. A target equal to the interface language, passed as the
  // second argument, gives nothing as well.
  EXPECT_EQ(OutgoingTranslation(u"Never Auto Translate", u"English"), std::nullopt);
  EXPECT_EQ(OutgoingTranslation(u"Auto Translate To Portuguese", u"English"), (C{"auto", "pt"}));
  EXPECT_EQ(OutgoingTranslation(u"Auto Translate Spanish To English", u"English"), (C{"es", "en"}));
  // Already the language of the user interface: sent as typed.
  EXPECT_EQ(OutgoingTranslation(u"Auto Translate To German", u"German"), std::nullopt);
  EXPECT_EQ(OutgoingTranslationChoices().first(), QStringLiteral("Never Auto Translate"));
  EXPECT_EQ(OutgoingTranslationChoices().last(), QStringLiteral("Auto Translate To Swedish"));
}

TEST(TranslateTexts, AddressesTakenOutAndAppended) {
  const TAddressSplit split =
      TakeOutAddresses(QStringLiteral("see http://a.example/x?y=1 and www.b.example<i> now"));
  EXPECT_EQ(split.addresses, (QStringList{QStringLiteral("http://a.example/x?y=1"),
                                          QStringLiteral("www.b.example")}));
  EXPECT_FALSE(split.rest.contains(QLatin1String("example")));
  EXPECT_TRUE(split.rest.startsWith(QLatin1String("see ")));
  EXPECT_TRUE(split.rest.endsWith(QLatin1String(" now")));
  EXPECT_EQ(MemberTranslationMarkup(QStringLiteral("mira y ahora"), split.addresses),
            QStringLiteral("<#FF0000><b>Auto Translated: </b><#000000>mira y ahora "
                           "http://a.example/x?y=1 www.b.example"));

  QString many;
  for (int i = 0; i < 12; ++i)
    many += QStringLiteral("http://h%1.example ").arg(i);
  // Only the first ten of the twelve addresses are kept.
  EXPECT_EQ(TakeOutAddresses(many).addresses.size(), 10);
}

// Blanks that a translation puts inside the listed smileys are removed, so ": )" is joined back
// into ":)".
TEST(TranslateTexts, SpreadSmileysJoined) {
  EXPECT_EQ(JoinSpreadSmileys(QStringLiteral("hola : ) y ; - ) fin"),
                              {QStringLiteral(":)"), QStringLiteral(";-)")}),
            QStringLiteral("hola :) y ;-) fin"));
}

TEST(TranslateTexts, MemberListAndItsFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("AutoTranslate.ini"));
  TAutoTranslateList list;
  // Names match in any case and each member has one entry, with the latest language replacing the
  // older one. Setting an empty language clears the entry.
  list.Set(QStringLiteral("Kivi"), QStringLiteral("Spanish"));
  list.Set(QStringLiteral("bob"), QStringLiteral("German"));
  list.Set(QStringLiteral("KIVI"), QStringLiteral("Portuguese")); // replaces, one per member
  EXPECT_EQ(list.LanguageOf(u"kivi"), QStringLiteral("Portuguese"));
  EXPECT_EQ(list.Entries().size(), 2);
  ASSERT_TRUE(list.Save(file));

  TAutoTranslateList read;
  read.Load(file);
  EXPECT_EQ(read.LanguageOf(u"Kivi"), QStringLiteral("Portuguese"));
  EXPECT_EQ(read.LanguageOf(u"BOB"), QStringLiteral("German"));
  read.Set(QStringLiteral("bob"), QString());
  EXPECT_TRUE(read.LanguageOf(u"bob").isEmpty());

  QFile hand(file);
  ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
  // In this hand-written file, the entry with no name and the one with no language are skipped on
  // Load, leaving only the third. Load replaces whatever was read before, and a missing file loads
  // as an empty list.
  hand.write("[Main]\r\nCount=3\r\n[Item0]\r\nUsername=\r\nToLanguage=French\r\n"
             "[Item1]\r\nUsername=zed\r\nToLanguage=\r\n[Item2]\r\nUsername=amy\r\n"
             "ToLanguage=Dutch\r\n");
  hand.close();
  read.Load(file);
  ASSERT_EQ(read.Entries().size(), 1);
  EXPECT_EQ(read.Entries()[0].name, QStringLiteral("amy"));
  read.Load(dir.filePath(QStringLiteral("missing.ini")));
  EXPECT_TRUE(read.Entries().empty());
}

// The translator against the fake HTTP client on the virtual clock.
class TranslatorTest : public ::testing::Test {
protected:
  // Each notice the translator emits is collected for the checks.
  TranslatorTest() : translator(http, clock) {
    QObject::connect(&translator, &TTranslator::notice,
                     [this](const QString &text) { notices << text; });
  }
  void UseNetwork() {
    translator.Configure(TTranslator::TService::Network, QStringLiteral("http://web:8080"), {}, {});
  }
  void UseServer() {
    translator.Configure(TTranslator::TService::LibreTranslate, QStringLiteral("http://web:8080"),
                         QStringLiteral("tr.example:5000/"), QStringLiteral("secret-key"));
  }
  // Starts a translation; its result lands in results[text].
  void Translate(const QString &text, const QString &to = QStringLiteral("es")) {
    // With a null receiver the callback runs, and each result is stored with its text in the order
    // the answers arrive.
    translator.Translate(text, {QStringLiteral("auto"), to}, nullptr,
                         [this, text](const std::optional<QString> &t) {
                           results.append({text, t});
                         });
  }
  TVirtualClock clock;
  TFakeHttpClient http;
  TTranslator translator;
  QStringList notices;
  QList<std::pair<QString, std::optional<QString>>> results;
};

TEST_F(TranslatorTest, NetworkServiceAnswersLaterInAnyOrder) {
  UseNetwork();
  Translate(QStringLiteral("one"));
  Translate(QStringLiteral("two"));
  // Both requests go out at once, before any answer. Results then come back in the order the fake
  // server answers, "two" first.
  ASSERT_EQ(http.Requested().size(), 2);
  EXPECT_EQ(http.Requested()[0],
            QStringLiteral("http://web:8080/home/auto_translate?f=auto&t=es&s=one&p="));
  EXPECT_TRUE(results.isEmpty()); // nothing waits for the answer
  ASSERT_TRUE(http.Answer(http.Requested()[1], 200, "1\ndos"));
  ASSERT_TRUE(http.Answer(http.Requested()[0], 200, "1\nuno"));
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0], (std::pair<QString, std::optional<QString>>{"two", QStringLiteral("dos")}));
  EXPECT_EQ(results[1], (std::pair<QString, std::optional<QString>>{"one", QStringLiteral("uno")}));
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(translator.Pending(), 0);
}

TEST_F(TranslatorTest, ServerGetsJsonPostWithItsKey) {
  UseServer();
  Translate(QStringLiteral("hello"), QStringLiteral("pt"));
  ASSERT_EQ(http.Posted().size(), 1);
  EXPECT_EQ(http.Posted()[0].url, QStringLiteral("http://tr.example:5000/translate"));
  EXPECT_EQ(http.Posted()[0].contentType, QByteArray("application/json"));
  const QJsonObject body = QJsonDocument::fromJson(http.Posted()[0].body).object();
  EXPECT_EQ(body.value("api_key").toString(), QStringLiteral("secret-key"));
  ASSERT_TRUE(http.Answer(http.Posted()[0].url, 200, R"({"translatedText":"ol\u00e1"})"));
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].second, QString::fromUtf8("ol\xC3\xA1"));
}

TEST_F(TranslatorTest, FailuresSayServerAndReasonOnceAMinute) {
  UseServer();
  struct Failure {
    int status;
    QByteArray body;
    const char *reasonPart;
  } failures[] = {
      {403, R"({"error":"Invalid API key"})", "Invalid API key"},
      {200, "not json", "not a JSON object"},
      {500, "", "HTTP status 500"},
  };
  // The clock moves on by a full notice interval before each case, so each failure may report.
  // Every notice names the server address and the reason but never the key.
  for (const Failure &f : failures) {
    notices.clear();
    clock.Advance(TTranslator::kNoticeIntervalMs);
    Translate(QStringLiteral("a"));
    ASSERT_TRUE(http.Answer(http.Posted().last().url, f.status, f.body));
    EXPECT_EQ(results.last().second, std::nullopt);
    ASSERT_EQ(notices.size(), 1) << f.reasonPart;
    EXPECT_TRUE(notices[0].contains(QLatin1String("http://tr.example:5000")))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QLatin1String(f.reasonPart))) << notices[0].toStdString();
    EXPECT_FALSE(notices[0].contains(QLatin1String("secret-key")));
  }
  // A second failure within the minute stays quiet; after it, one more line.
  notices.clear();
  Translate(QStringLiteral("b"));
  http.Answer(http.Posted().last().url, 500, "");
  // Within the interval this failure reports nothing, and advancing by the interval lets the next
  // failure report again.
  EXPECT_TRUE(notices.isEmpty());
  clock.Advance(TTranslator::kNoticeIntervalMs);
  Translate(QStringLiteral("c"));
  http.Answer(http.Posted().last().url, 500, "");
  EXPECT_EQ(notices.size(), 1);
}

TEST_F(TranslatorTest, TimeOutAndOversizedReplyFail) {
  UseNetwork();
  Translate(QStringLiteral("slow"));
  // Advancing the virtual clock by the time-out ends the request. The callback gets no
  // translation, a "no answer" notice appears, and the fake client is left with nothing waiting.
  clock.Advance(TTranslator::kTimeoutMs);
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].second, std::nullopt);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QLatin1String("no answer"))) << notices[0].toStdString();
  EXPECT_EQ(http.Waiting(), 0);

  Translate(QStringLiteral("big"));
  // A reply one byte over the limit, after the status line, fails the request as well.
  http.Answer(http.Requested().last(), 200,
              "1\n" + QByteArray(TTranslator::kReplyLimitBytes + 1, 'x'));
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[1].second, std::nullopt);
}

TEST_F(TranslatorTest, NoneSaysWhereToSetItUp) {
  // The "None" service answers at once with no translation and no request made. Its notice names
  // the settings file and its Translator entry.
  translator.Configure(TTranslator::ServiceOfName(QStringLiteral("None")),
                       QStringLiteral("http://web"), {}, {});
  Translate(QStringLiteral("x"));
  ASSERT_EQ(results.size(), 1); // at once, nothing asked of the network
  EXPECT_EQ(results[0].second, std::nullopt);
  EXPECT_TRUE(http.Requested().isEmpty());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QLatin1String("Settings.ini")));
  EXPECT_TRUE(notices[0].contains(QLatin1String("Translator")));
  // A server chosen without its address is not set up either.
  translator.Configure(TTranslator::TService::LibreTranslate, QStringLiteral("http://web"), {}, {});
  // LibreTranslate with no server address does not count as set up.
  EXPECT_FALSE(translator.SetUp());
}

TEST_F(TranslatorTest, ReceiverGoneDropsTheResult) {
  UseNetwork();
  auto receiver = std::make_unique<QObject>();
  bool called = false;
  // The receiver is the callback's context, so once it is destroyed before the answer arrives, the
  // callback is not run.
  translator.Translate(QStringLiteral("x"), {QStringLiteral("auto"), QStringLiteral("es")},
                       receiver.get(),
                       [&called](const std::optional<QString> &) { called = true; });
  receiver.reset();
  http.Answer(http.Requested().last(), 200, "1\ny");
  EXPECT_FALSE(called);
}

TEST_F(TranslatorTest, QueueKeepsTheOrderOfWhatIsSent) {
  UseNetwork();
  TTranslationQueue queue(translator);
  QStringList sent;
  const auto send = [&sent](const QString &text) { sent << text; };
  const TTranslationCodes toSpanish{QStringLiteral("auto"), QStringLiteral("es")};
  // Texts leave in the order submitted. A plain text waits behind a pending translation, and a
  // later text that is answered early waits for the earlier ones. When the first fails it goes as
  // typed, and then all three go together. With nothing pending, a plain text goes at once.
  queue.Submit(QStringLiteral("first"), toSpanish, send);
  queue.Submit(QStringLiteral("plain"), std::nullopt, send); // waits behind the first
  queue.Submit(QStringLiteral("third"), toSpanish, send);
  EXPECT_TRUE(sent.isEmpty());
  // The third text is answered before the first, but nothing leaves yet.
  http.Answer(http.Requested()[1], 200, "1\ntercero");
  EXPECT_TRUE(sent.isEmpty());
  http.Answer(http.Requested()[0], 500, ""); // fails: goes as typed
  EXPECT_EQ(sent, (QStringList{"first", "plain", "tercero"}));
  queue.Submit(QStringLiteral("alone"), std::nullopt, send);
  EXPECT_EQ(sent.last(), QStringLiteral("alone"));
}

} // namespace
