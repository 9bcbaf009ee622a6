/*
 * Maps menu captions to language codes, builds the requests of the two translation services and
 * reads their replies, and keeps each member's translation choice. A caption goes through
 * CodesAfter, which takes the language name after a fixed lead and looks it up in kLanguages
 * through LanguageCode. The menu lists are built from the same table, so each of their language
 * items parses back to codes. ParseNetworkTranslateReply passes the text after its "1" line to
 * DecodeJsonEscapes. TAutoTranslateList keeps an ordered list and a case-folded hash in step:
 * Index rebuilds the hash after Set or Remove, while Load fills both as it reads.
 */
#include "compose/UTranslate.h"

#include "common/CIniFile.h"
#include "markup/ULinks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

struct TLanguage {
  const char *name;
  const char *code;
};
// The order here is menu order. Both menu lists skip entry 0, because they write their English
// item out by hand ahead of the Spanish-to-English one.
constexpr TLanguage kLanguages[] = {{"English", "en"},    {"Spanish", "es"}, {"Dutch", "nl"},
                                    {"French", "fr"},     {"German", "de"},  {"Italian", "it"},
                                    {"Portuguese", "pt"}, {"Swedish", "sv"}};

// This is the only caption with a fixed source language. It yields es -> en, where every "To ..."
// caption yields auto as the source.
const QString kSpanishToEnglish = QStringLiteral("Spanish To English");

// Every byte of the UTF-8 text but ASCII letters, digits and "." as "%XX".
QByteArray PercentEncoded(const QString &text) {
  // Example: "é" is the UTF-8 bytes C3 A9 and becomes "%C3%A9"; a blank becomes "%20"; "." stays
  // as it is. "-", "_" and "~" are escaped too.
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  for (const char c : text.toUtf8()) {
    // The byte is made unsigned so that a byte of 0x80 or more shifts to 8..15. As a possibly
    // signed char it could give a negative index into hex.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.') {
      out += char(b);
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// Codes from a caption's language part: "Spanish To English", or "To " + a
// language after the given lead.
std::optional<TTranslationCodes> CodesAfter(QStringView caption, QStringView lead) {
  // The lead must match exactly, with letter case counted; only the language name after "To "
  // ignores case.
  if (!caption.startsWith(lead))
    return std::nullopt;
  const QStringView rest = caption.mid(lead.size());
  if (rest == kSpanishToEnglish)
    return TTranslationCodes{QStringLiteral("es"), QStringLiteral("en")};
  if (!rest.startsWith(u"To "))
    return std::nullopt;
  // mid(3) drops "To ". Example: "Translate To German" with lead "Translate " leaves "To German",
  // then "German", which gives "de" and so {auto, de}.
  const QString code = LanguageCode(rest.mid(3));
  if (code.isEmpty())
    return std::nullopt;
  return TTranslationCodes{QStringLiteral("auto"), code};
}

// Returns -1 for anything that is not a hexadecimal digit, so the caller can reject it.
int HexValue(QChar c) {
  if (c >= u'0' && c <= u'9')
    return c.unicode() - '0';
  if (c >= u'a' && c <= u'f')
    return c.unicode() - 'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c.unicode() - 'A' + 10;
  return -1;
}

// Reads exactly four hex digits starting at `at`. Fewer than four left, or any non-digit, gives
// nothing. Example: "00e9" gives 0xE9, which is "é".
std::optional<char16_t> ReadHex4(QStringView text, qsizetype at) {
  if (at + 4 > text.size())
    return std::nullopt;
  int value = 0;
  for (qsizetype i = at; i < at + 4; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + digit;
  }
  return char16_t(value);
}

} // namespace

// Built once, on the first call, from kLanguages. The returned reference stays valid for the rest
// of the program.
const QStringList &TranslationLanguages() {
  static const QStringList names = [] {
    QStringList list;
    for (const TLanguage &language : kLanguages)
      list << QLatin1String(language.name);
    return list;
  }();
  return names;
}

// A linear scan of the eight entries. An empty or unknown name gives an empty code.
QString LanguageCode(QStringView language) {
  for (const TLanguage &entry : kLanguages)
    if (language.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
      return QLatin1String(entry.code);
  return {};
}

std::optional<TTranslationCodes> OneTextTranslation(QStringView caption) {
  return CodesAfter(caption, u"Translate ");
}

std::optional<TTranslationCodes> OutgoingTranslation(QStringView choice,
                                                     QStringView interfaceLanguage) {
  std::optional<TTranslationCodes> codes = CodesAfter(choice, u"Auto Translate ");
  // Only an auto-source choice is dropped, and only when its target is the interface language.
  // Example: interface "english" with "Auto Translate To English" gives {auto, en};
  // LanguageCode("english") is "en", so the result is nothing. "Auto Translate Spanish To English"
  // is kept, since its source is "es". An empty interface language never matches.
  if (codes && codes->from == u"auto" && LanguageCode(interfaceLanguage) == codes->to)
    return std::nullopt; // already written in that language
  return codes;
}

const QStringList &OutgoingTranslationChoices() {
  static const QStringList choices = [] {
    // "Never Auto Translate" does not start with "Auto Translate ", so OutgoingTranslation gives
    // nothing for it.
    QStringList list{QStringLiteral("Never Auto Translate"),
                     QStringLiteral("Auto Translate To English"),
                     QStringLiteral("Auto Translate Spanish To English")};
    for (const QString &language : TranslationLanguages().mid(1))
      list << QStringLiteral("Auto Translate To ") + language;
    return list;
  }();
  return choices;
}

const QStringList &OneTextTranslationItems() {
  static const QStringList items = [] {
    QStringList list{QStringLiteral("Translate To English"),
                     QStringLiteral("Translate Spanish To English")};
    for (const QString &language : TranslationLanguages().mid(1))
      list << QStringLiteral("Translate To ") + language;
    return list;
  }();
  return items;
}

QByteArray NetworkTranslateTarget(const QString &text, const QString &from, const QString &to) {
  // Dots become blanks and 0xBF (inverted question mark) is removed before encoding. Example:
  // "Hola." from es to en gives "/home/auto_translate?f=es&t=en&s=Hola%20&p=".
  QString sent = text;
  sent.replace(u'.', u' ');
  sent.remove(QChar(0xBF));
  return "/home/auto_translate?f=" + PercentEncoded(from) + "&t=" + PercentEncoded(to) +
         "&s=" + PercentEncoded(sent) + "&p=";
}

std::optional<QString> ParseNetworkTranslateReply(const QByteArray &reply, QString *reason) {
  // The whole reply is decoded in one call; hasError then reports any byte that is not valid
  // UTF-8.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(reply);
  auto fail = [reason](const QString &why) -> std::optional<QString> {
    if (reason)
      *reason = why;
    return std::nullopt;
  };
  if (utf8.hasError())
    return fail(QStringLiteral("the reply is not UTF-8"));
  // Accepted forms after trimming: exactly "0", or a first line of "1" (blanks allowed around it)
  // followed by the text. Example: "1\nHello\n" trims to "1\nHello"; eol is 1, the first line is
  // "1", and the result is "Hello". A lone "1" has no line break and is an unexpected reply.
  const QString trimmed = text.trimmed();
  if (trimmed == u"0")
    return fail(QStringLiteral("no translation for that text"));
  const qsizetype eol = trimmed.indexOf(u'\n');
  if (eol < 0 || QStringView(trimmed).left(eol).trimmed() != u"1")
    return fail(QStringLiteral("unexpected reply"));
  // Everything after the first line break is decoded, further lines included.
  const std::optional<QString> decoded = DecodeJsonEscapes(QStringView(trimmed).mid(eol + 1));
  if (!decoded)
    return fail(QStringLiteral("malformed escape in the reply"));
  return decoded;
}

QByteArray LibreTranslateBody(const QString &text, const QString &from, const QString &to,
                              const QString &apiKey) {
  QJsonObject request{{QStringLiteral("q"), text},
                      {QStringLiteral("source"), from},
                      {QStringLiteral("target"), to},
                      {QStringLiteral("format"), QStringLiteral("text")}};
  // The api_key field is sent only when a key is set, so a server without keys gets no such field.
  if (!apiKey.isEmpty())
    request.insert(QStringLiteral("api_key"), apiKey);
  return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

std::optional<QString> ParseLibreTranslateReply(const QByteArray &reply, QString *reason) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
  auto fail = [reason](const QString &why) -> std::optional<QString> {
    if (reason)
      *reason = why;
    return std::nullopt;
  };
  // A parse error and a top-level array or plain value fail alike.
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return fail(QStringLiteral("the reply is not a JSON object"));
  const QJsonObject object = document.object();
  const QJsonValue translated = object.value(QStringLiteral("translatedText"));
  // A string translatedText wins even when an error field is also present.
  if (translated.isString())
    return translated.toString();
  const QJsonValue message = object.value(QStringLiteral("error"));
  // The server's own error text becomes the reason, cut to 200 characters.
  if (message.isString())
    return fail(message.toString().left(200));
  return fail(QStringLiteral("no translated text in the reply"));
}

std::optional<QString> DecodeJsonEscapes(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\\') {
      if (c.isSurrogate()) {
        // Only a whole pair is text.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          out += c;
          out += text[++i];
          continue;
        }
        return std::nullopt;
      }
      out += c;
      continue;
    }
    // A backslash as the last character is malformed.
    if (++i >= text.size())
      return std::nullopt;
    switch (text[i].unicode()) {
    case '"':
    case '\\':
    case '/':
      out += text[i];
      break;
    case 'b':
      out += u'\b';
      break;
    case 'f':
      out += u'\f';
      break;
    case 'n':
      out += u'\n';
      break;
    case 'r':
      out += u'\r';
      break;
    case 't':
      out += u'\t';
      break;
    case 'u': {
      const std::optional<char16_t> unit = ReadHex4(text, i + 1);
      if (!unit)
        return std::nullopt;
      // i now stands on the last hex digit; the loop's ++i steps past it.
      i += 4;
      const QChar decoded(*unit);
      if (decoded.isHighSurrogate()) {
        // The check i + 2 < size makes sure the backslash and "u" exist; ReadHex4 then checks the
        // four digits after them.
        const std::optional<char16_t> low =
            i + 2 < text.size() && text[i + 1] == u'\\' && text[i + 2] == u'u'
                ? ReadHex4(text, i + 3)
                : std::nullopt;
        if (!low || !QChar(*low).isLowSurrogate())
          return std::nullopt;
        out += decoded;
        out += QChar(*low);
        i += 6;
      } else if (decoded.isLowSurrogate()) {
        return std::nullopt;
      } else {
        out += decoded;
      }
      break;
    }
    default:
      return std::nullopt;
    }
  }
  return out;
}

// For each code of two or more characters, its spread form (one blank between characters) is
// replaced everywhere. Example: ":)" is spread as ": )", which becomes ":)" again. One-character
// codes have no spread form and are skipped.
QString JoinSpreadSmileys(const QString &text, const QStringList &codes) {
  QString out = text;
  for (const QString &code : codes) {
    if (code.size() < 2)
      continue;
    QString spread;
    for (qsizetype i = 0; i < code.size(); ++i) {
      if (i > 0)
        spread += u' ';
      spread += code[i];
    }
    out.replace(spread, code);
  }
  return out;
}

// Repeatedly finds the first link in what is left, records it and removes its span [start, end).
// Addresses keep the order they were found in. The search stops at max or when no link is left; a
// max of 0 or less takes none.
TAddressSplit TakeOutAddresses(const QString &text, int max) {
  TAddressSplit split{text, {}};
  while (split.addresses.size() < max) {
    const std::optional<TFoundLink> found = FindLink(split.rest);
    if (!found)
      break;
    split.addresses << found->link;
    split.rest.remove(found->start, found->end - found->start);
  }
  return split;
}

QString MemberTranslationMarkup(const QString &translation, const QStringList &addresses) {
  // The red and black tags are colour markup of this program's renderer. Each address is added
  // back after a single blank.
  QString markup = QStringLiteral("<#FF0000><b>Auto Translated: </b><#000000>") + translation;
  for (const QString &address : addresses)
    markup += u' ' + address;
  return markup;
}

QString TAutoTranslateList::LanguageOf(QStringView name) const {
  // An empty hash returns at once, without case-folding the name.
  if (byName_.isEmpty())
    return {};
  return byName_.value(name.toString().toCaseFolded());
}

// No two entries share a name when letter case is ignored, so no insert overwrites another.
void TAutoTranslateList::Index() {
  byName_.clear();
  for (const TAutoTranslate &entry : entries_)
    byName_.insert(entry.name.toCaseFolded(), entry.language);
}

void TAutoTranslateList::Set(const QString &name, const QString &language) {
  // An empty language means removal, so the list never holds an entry without a language.
  if (language.isEmpty()) {
    Remove(name);
    return;
  }
  bool replaced = false;
  // A match is replaced in place. The entry keeps its position and the spelling it was first
  // stored with.
  for (TAutoTranslate &entry : entries_)
    if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
      entry.language = language;
      replaced = true;
      break;
    }
  if (!replaced)
    entries_.append({name, language});
  Index();
}

void TAutoTranslateList::Remove(QStringView name) {
  // Removes every entry whose name matches when letter case is ignored.
  entries_.removeIf([name](const TAutoTranslate &entry) {
    return entry.name.compare(name, Qt::CaseInsensitive) == 0;
  });
  Index();
}

void TAutoTranslateList::Load(const QString &fileName) {
  // Both containers are cleared first, so a file that is missing or has no Count gives an empty
  // list.
  entries_.clear();
  byName_.clear();
  const TIniFile ini(fileName);
  const int count = ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Count"), 0);
  // The loop stops at 100000 even when Count claims more.
  for (int n = 0; n < count && n < 100000; ++n) {
    const QString section = QStringLiteral("Item") + QString::number(n);
    const QString name = ini.ReadString(section, QStringLiteral("Username"), {});
    const QString language = ini.ReadString(section, QStringLiteral("ToLanguage"), {});
    // LanguageOf reads byName_, which this loop updates as it goes. So for names that differ only
    // in letter case, the first one in the file is kept.
    if (!name.isEmpty() && !language.isEmpty() && LanguageOf(name).isEmpty()) {
      entries_.append({name, language});
      byName_.insert(name.toCaseFolded(), language);
    }
  }
}

bool TAutoTranslateList::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  ini.Clear();
  ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Count"), int(entries_.size()));
  // Items are numbered from 0 in list order, which is the numbering Load reads back. The return
  // value is UpdateFile's result.
  for (qsizetype n = 0; n < entries_.size(); ++n) {
    const QString section = QStringLiteral("Item") + QString::number(n);
    ini.WriteString(section, QStringLiteral("Username"), entries_[n].name);
    ini.WriteString(section, QStringLiteral("ToLanguage"), entries_[n].language);
  }
  return ini.UpdateFile();
}
