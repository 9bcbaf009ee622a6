/*
 * Serves a toy translation service and generated avatars over HTTP, and keeps sign-in tokens and
 * invitation counts per account. Translate swaps known words between eight languages and backs
 * both the GET auto_translate page and the JSON POST /translate. Every translation reply is held
 * back by translateDelayMs, and translateFails turns each one into an error. The avatar index page
 * accepts only tokens stored by RememberWebToken. InvitationAllowed is a one-minute sliding window
 * kept per inviter.
 */
#include "CLocalNetExtras.h"

#include "common/UText.h"
#include "platform/CClock.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Each row holds one word, with its columns in the same order as kCodes.
struct TWord {
  const char *en, *es, *nl, *fr, *de, *it, *pt, *sv;
};
// A few words in every language the client offers; the column is the code's.
constexpr TWord kWords[] = {
    {"hello", "hola", "hallo", "bonjour", "hallo", "ciao", "ol\u00e1", "hej"},
    {"good", "bueno", "goed", "bon", "gut", "buono", "bom", "bra"},
    {"morning", "ma\u00f1ana", "ochtend", "matin", "morgen", "mattina", "manh\u00e3", "morgon"},
    {"night", "noche", "nacht", "nuit", "nacht", "notte", "noite", "natt"},
    {"friend", "amigo", "vriend", "ami", "freund", "amico", "amigo", "v\u00e4n"},
    {"thanks", "gracias", "bedankt", "merci", "danke", "grazie", "obrigado", "tack"},
    {"yes", "s\u00ed", "ja", "oui", "ja", "s\u00ec", "sim", "ja"},
    {"no", "no", "nee", "non", "nein", "no", "n\u00e3o", "nej"},
    {"welcome", "bienvenido", "welkom", "bienvenue", "willkommen", "benvenuto", "bem-vindo",
     "v\u00e4lkommen"},
    {"everyone", "todos", "iedereen", "tout le monde", "alle", "tutti", "todos", "alla"},
};
constexpr const char *kCodes[] = {"en", "es", "nl", "fr", "de", "it", "pt", "sv"};

// Needs an exact lowercase match, so "EN" or "en-US" gives -1.
int CodeIndex(const QString &code) {
  for (int i = 0; i < 8; ++i)
    if (code == QLatin1String(kCodes[i]))
      return i;
  return -1;
}

// index must be 0 to 7; nothing here checks it.
const char *WordIn(const TWord &word, int index) {
  const char *const columns[] = {word.en, word.es, word.nl, word.fr,
                                 word.de, word.it, word.pt, word.sv};
  return columns[index];
}

// JSON string escapes as the network's page writes them: quotes, back-slashes,
// control characters, "<" and ">" and everything beyond ASCII as \uXXXX.
QByteArray JsonEscaped(const QString &text) {
  QByteArray out;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '"' || u == '\\') {
      out += '\\';
      out += char(u);
    } else if (u < 0x20 || u == '<' || u == '>' || u > 0x7E) {
      out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    } else {
      out += char(u);
    }
  }
  return out;
}

// The JSON is written compactly, with no spaces or line breaks.
THttpReply JsonReply(int status, const QJsonObject &object) {
  return {status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

} // namespace

TLocalNetExtras::TLocalNetExtras(TClock &clock) : clock_(clock) {}

// Returns nothing for an unsupported target code. Each word is looked up in every column, and the
// first row with a match gives the word in the target column. For example, "Good morning!" to "de"
// gives "gut morgen!", lowercased, with the space and "!" kept as they were.
std::optional<QString> TLocalNetExtras::Translate(const QString &text, const QString &to) {
  const int index = CodeIndex(to);
  if (index < 0)
    return std::nullopt;
  const QString input = text.left(kMaxTranslateChars);
  QString out;
  bool known = false;
  // Words and what lies between them, each word looked up in every language.
  static const QRegularExpression words(QStringLiteral("(\\w+)|(\\W+)"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  for (auto it = words.globalMatch(input); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString piece = m.captured(0);
    QString replaced;
    if (m.capturedLength(1) > 0) {
      const QString lower = piece.toLower();
      for (const TWord &word : kWords)
        for (int i = 0; i < 8 && replaced.isEmpty(); ++i)
          if (lower == QString::fromUtf8(WordIn(word, i)))
            replaced = QString::fromUtf8(WordIn(word, index));
    }
    known |= !replaced.isEmpty();
    out += replaced.isEmpty() ? piece : replaced;
  }
  // When no word was known, the input comes back marked, for example "xyz" to "fr" gives "[fr]
  // xyz".
  return known ? out : u'[' + to + QStringLiteral("] ") + input;
}

// Error replies are delayed as well as successful ones.
THttpReply TLocalNetExtras::Delayed(THttpReply reply) const {
  reply.delayMs = translateDelayMs;
  return reply;
}

// Returns nothing for any path it does not serve. The sindex test comes before the plain avatar
// test, because those paths share the "/avatars/" prefix.
std::optional<THttpReply> TLocalNetExtras::WebReply(const QByteArray &target) {
  const QByteArray path = TargetPath(target);
  if (path == "/home/auto_translate") {
    if (translateFails)
      return Delayed({500, "text/plain", "translation failed"});
    // The query is UTF-8, percent-encoded.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QueryValue(target, "s"));
    const QString to = QString::fromLatin1(QueryValue(target, "t"));
    const std::optional<QString> translated = Translate(text, to);
    if (!translated)
      return Delayed({200, "text/plain", "0"});
    // The body is "1", CRLF and the escaped text. A plain "0" means the language is not supported.
    return Delayed({200, "text/plain; charset=utf-8", "1\r\n" + JsonEscaped(*translated)});
  }
  if (path.startsWith("/avatars/sindex/1/")) {
    // "/avatars/sindex/1/" is 18 bytes long. For example, "/avatars/sindex/1/ab12/1" gives the
    // token "ab12".
    QByteArray token = path.mid(18);
    if (token.endsWith("/1"))
      token.chop(2);
    const QString account = tokens_.value(QString::fromLatin1(token));
    if (account.isEmpty())
      return THttpReply{403, "text/html; charset=utf-8",
                        "<html><body>Please sign in to choose an avatar.</body></html>"};
    QByteArray page = "<html><head><title>Avatars</title></head><body style=\"font-family: "
                      "Arial\"><p>Pick an avatar:</p>";
    for (int n = 1; n <= kAvatarCount; ++n)
      page += "<a href=\"av:" + QByteArray::number(n) + "\"><img src=\"/avatars/" +
              QByteArray::number(n) + ".png\" width=\"32\" height=\"32\" border=\"0\"></a> ";
    page += "</body></html>";
    return THttpReply{200, "text/html; charset=utf-8", page};
  }
  if (path.startsWith("/avatars/") && path.endsWith(".png")) {
    bool ok = false;
    // This cuts out the part between "/avatars/" (9 bytes) and ".png" (4 bytes). For example,
    // "/avatars/3.png" has 14 bytes, so mid(9, 1) is "3".
    const int number = path.mid(9, path.size() - 13).toInt(&ok);
    if (!ok || number < 1 || number > kAvatarCount)
      return THttpReply{404, "text/plain", "no such avatar"};
    // An avatar's picture never changes under its number: a display showing
    // it before every post takes it from its cache.
    THttpReply reply{200, "image/png", AvatarPicture(number)};
    reply.maxAgeSeconds = 24 * 3600;
    return reply;
  }
  return std::nullopt;
}

// The checks run in order: the fail switch, then a valid JSON object, then the API key, then the
// target language. Each one answers with its own status.
THttpReply TLocalNetExtras::PostReply(const QByteArray &target, const QByteArray &body) {
  if (TargetPath(target) != "/translate")
    return {404, "text/plain", "not found"};
  if (translateFails)
    return Delayed(JsonReply(500, {{"error", "translation failed"}}));
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return Delayed(JsonReply(400, {{"error", "Invalid request: JSON body expected"}}));
  const QJsonObject request = document.object();
  // An empty configured key lets any request through, with or without api_key.
  if (!translateApiKey.isEmpty() &&
      request.value(QStringLiteral("api_key")).toString() != translateApiKey)
    return Delayed(JsonReply(403, {{"error", "Invalid API key"}}));
  const QString to = request.value(QStringLiteral("target")).toString();
  const std::optional<QString> translated =
      Translate(request.value(QStringLiteral("q")).toString(), to);
  if (!translated)
    return Delayed(JsonReply(400, {{"error", to + QStringLiteral(" is not supported")}}));
  return Delayed(JsonReply(200, {{"translatedText", *translated}}));
}

// number is expected to be between 1 and kAvatarCount, as WebReply checks; number 1 takes the
// first colour.
QByteArray TLocalNetExtras::AvatarPicture(int number) {
  // A round face in a colour of its own, with eyes and a mouth that differ.
  static const QColor colours[kAvatarCount] = {QColor(0xF4, 0xC4, 0x30), QColor(0x6C, 0xB4, 0xEE),
                                               QColor(0xF0, 0x80, 0x80), QColor(0x90, 0xD0, 0x70),
                                               QColor(0xC0, 0x90, 0xE0), QColor(0xFF, 0xA5, 0x40),
                                               QColor(0x70, 0xD0, 0xC8), QColor(0xD0, 0xD0, 0xD0)};
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.5));
  painter.setBrush(colours[(number - 1) % kAvatarCount]);
  painter.drawEllipse(QRectF(2, 2, 28, 28));
  painter.setBrush(Qt::black);
  // Eye size cycles through 2, 3 and 4 pixels, so avatar 4 gets 3-pixel eyes.
  const qreal eye = 2 + (number % 3);
  painter.drawEllipse(QRectF(10 - eye / 2, 11, eye, eye));
  painter.drawEllipse(QRectF(22 - eye / 2, 11, eye, eye));
  painter.setBrush(Qt::NoBrush);
  // Qt arc angles are in sixteenths of a degree. A negative span sweeps clockwise from three
  // o'clock through the bottom, drawing the lower half; a positive span draws the upper half.
  const int span = number % 2 ? -180 * 16 : 180 * 16; // a smile or an "o"
  if (number % 4 == 0)
    painter.drawEllipse(QRectF(13, 19, 6, 5));
  else
    painter.drawArc(QRectF(9, 14, 14, 10), 0, span);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Tokens map to accounts, so one account can hold several live tokens at once.
void TLocalNetExtras::RememberWebToken(const QString &account, const QString &token) {
  tokens_.insert(token, account);
}

// Drops every token whose account has the same name by SameName.
void TLocalNetExtras::ForgetWebTokens(const QString &account) {
  tokens_.removeIf([&account](const auto &it) { return SameName(it.value(), account); });
}

// Entries older than 60000 ticks, a minute in milliseconds, are dropped first. With a limit of N,
// the (N+1)th invitation within a minute is refused and is not counted.
bool TLocalNetExtras::InvitationAllowed(const QString &inviter) {
  std::deque<std::int64_t> &sent = invitesSent_[NameKey(inviter)];
  const std::int64_t now = clock_.TickCount();
  while (!sent.empty() && now - sent.front() >= 60000)
    sent.pop_front();
  if (int(sent.size()) >= kInvitesPerMinute)
    return false;
  sent.push_back(now);
  return true;
}
