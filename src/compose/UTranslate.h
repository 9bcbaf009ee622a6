#pragma once
// The texts of translation, without the network: the languages and their
// codes, the two translation services' requests and replies, the web
// addresses a member's post keeps out of translation, the choices of the
// menus and boxes that ask for a translation, and the per-member choices of
// "AutoTranslate.ini".

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// "English", "Spanish", "Dutch", "French", "German", "Italian", "Portuguese",
// "Swedish", in menu order.
const QStringList &TranslationLanguages();
// The two-letter code of a language name (letter case ignored); empty for a
// name that is not one of them.
QString LanguageCode(QStringView language);

// The source and target codes of one translation.
struct TTranslationCodes {
  QString from;
  QString to;
  bool operator==(const TTranslationCodes &) const = default;
};

// A "pmText" item: "Translate Spanish To English" is es -> en, "Translate To "
// + language is auto -> the language. Nothing for any other caption.
std::optional<TTranslationCodes> OneTextTranslation(QStringView caption);
// A "cbAutoTranslate" choice: "Auto Translate Spanish To English" is es -> en,
// "Auto Translate To " + language is auto -> the language unless that is the
// language of the user interface. Nothing for "Never Auto Translate" and
// anything else: the text goes as typed.
std::optional<TTranslationCodes> OutgoingTranslation(QStringView choice,
                                                     QStringView interfaceLanguage);
// The choices of "cbAutoTranslate", in order.
const QStringList &OutgoingTranslationChoices();
// The items of "pmText", in order.
const QStringList &OneTextTranslationItems();

// ---- the network's own service: GET on the web server
// Path and query of the request: "/home/auto_translate?f=" from "&t=" to "&s="
// text "&p=". Every "." of the text becomes a blank and every inverted
// question mark goes; text and codes are UTF-8 and then percent-encoded
// (everything but ASCII letters, digits and "." as "%" and two upper-case
// hexadecimal digits).
QByteArray NetworkTranslateTarget(const QString &text, const QString &from, const QString &to);
// The reply: "1", a line break and the translation (JSON escapes decoded), or
// "0" for none. Nothing for "0", a reply of another form or a malformed
// escape; reason then says why.
std::optional<QString> ParseNetworkTranslateReply(const QByteArray &reply, QString *reason);

// ---- a self-hosted translation server: POST "/translate" with JSON
QByteArray LibreTranslateBody(const QString &text, const QString &from, const QString &to,
                              const QString &apiKey);
// {"translatedText": "..."}; an {"error": "..."} reply or anything else gives
// nothing, with the reason.
std::optional<QString> ParseLibreTranslateReply(const QByteArray &reply, QString *reason);

// JSON string escapes (\" \\ \/ \b \f \n \r \t \uXXXX with surrogate pairs)
// decoded; nothing when an escape is malformed or a surrogate stands alone.
std::optional<QString> DecodeJsonEscapes(QStringView text);

// Smiley codes that a translation service spread out with a blank between
// each of their characters (": )" for ":)") joined back.
QString JoinSpreadSmileys(const QString &text, const QStringList &codes);

// A member's post without its web addresses (at most max of them, each found
// by the link finder and taken out with the rest of its word).
struct TAddressSplit {
  QString rest;
  QStringList addresses;
};
TAddressSplit TakeOutAddresses(const QString &text, int max = 10);
// The markup shown in place of a member's post: "Auto Translated: " in red
// bold, then the translation with the addresses put back at its end.
QString MemberTranslationMarkup(const QString &translation, const QStringList &addresses);

// The per-member translation choices (TAutoTranslate): at most one language
// per member, names without regard to letter case, kept in the order set.
class TAutoTranslateList {
public:
  struct TAutoTranslate {
    QString name;
    QString language;
  };
  // The member's language, or empty.
  QString LanguageOf(QStringView name) const;
  // Stores or replaces the member's choice; an empty language removes it.
  void Set(const QString &name, const QString &language);
  void Remove(QStringView name);
  const QList<TAutoTranslate> &Entries() const { return entries_; }

  // "AutoTranslate.ini": [Main] Count, [ItemN] Username, ToLanguage. A missing
  // file gives an empty list; entries with an empty name or language are
  // skipped.
  void Load(const QString &fileName);
  bool Save(const QString &fileName) const;

private:
  void Index();
  QList<TAutoTranslate> entries_;
  // Case-folded name -> language: every shown post asks, so the look-up
  // does not walk the list.
  QHash<QString, QString> byName_;
};
