/*
 * Keeps the newest shown posts by message number and asks the translator for their translations. A
 * post is translated at once when its member has a chosen language, or later from a menu item.
 * Each answer comes back as a contentModified signal for the element "text_" plus the number.
 * Render, LanguageOf and IsOwn are set from outside; without Render, no answer is emitted.
 */
#include "compose/CPostTranslations.h"

#include "compose/CTranslator.h"
#include "compose/UPMText.h"
#include "compose/UPostLine.h"

namespace {

// The plain copy of a body as a person reads it: tags gone, decoded from the
// wire, the markup's euro sign as the character.
QString ReadablePlainCopy(const QString &body) {
  QString plain = DecodeBody(PlainCopy(body));
  // The euro sign is replaced after decoding, so the translator gets the character; TranslatePost
  // turns it back into "<e>" on the way out.
  plain.replace(QLatin1String("<e>"), QStringLiteral("\u20AC"));
  return plain;
}

QString ElementId(int number) {
  return QStringLiteral("text_") + QString::number(number);
}

} // namespace

TPostTranslations::TPostTranslations(TTranslator &translator, QObject *parent)
    : QObject(parent), translator_(translator) {}

void TPostTranslations::PostShown(const QString &sender, const QString &body, int number) {
  // Numbers of zero or less are never kept, which lets TextLinkNumber use 0 to mean none.
  if (number <= 0)
    return;
  // The body is kept as it came (a shared copy); its plain copy is made only
  // when it is translated.
  posts_.insert(number, {sender, body});
  order_.enqueue(number);
  // With the cap at 1000, the 1001st post shown drops the oldest.
  while (order_.size() > kKeptPlainCopies)
    posts_.remove(order_.dequeue());
  const QString language = LanguageOf ? LanguageOf(sender) : QString();
  // A sender with no chosen language, and the user's own posts, stay untranslated.
  if (language.isEmpty() || (IsOwn && IsOwn(sender)))
    return;
  QString code = LanguageCode(language);
  // A language without a known code is translated into English.
  if (code.isEmpty())
    code = QStringLiteral("en");
  const TAddressSplit split = TakeOutAddresses(ReadablePlainCopy(body));
  translator_.Translate(
      split.rest, {QStringLiteral("auto"), code}, this,
      [this, number, sender, split](const std::optional<QString> &translation) {
        // The post may have been dropped, or the display cleared, before the answer arrives; then
        // nothing is replaced.
        if (!posts_.contains(number) || !Render)
          return;
        // A translation that fails leaves the text as it was, still marked.
        emit contentModified(
            ElementId(number),
            Render(MemberTranslationMarkup(translation.value_or(split.rest), split.addresses),
                   sender));
      });
}

int TPostTranslations::TextLinkNumber(const QString &address) const {
  QStringView rest = QStringView(address).trimmed();
  if (!rest.startsWith(u"usertext:a_"))
    return 0;
  // Skips the 11 characters of "usertext:a_". For example, "usertext:a_42_name" leaves the digits
  // "42", giving 42 if post 42 is kept.
  rest = rest.mid(11);
  const qsizetype bar = rest.indexOf(u'_');
  const QStringView digits = bar >= 0 ? rest.left(bar) : rest;
  // Checking each character rejects a sign that toInt would accept. Empty digits pass this loop,
  // but toInt then fails and the result is 0.
  for (const QChar c : digits)
    if (c < u'0' || c > u'9')
      return 0;
  bool ok = false;
  const int number = digits.toInt(&ok);
  return ok && posts_.contains(number) ? number : 0;
}

void TPostTranslations::TranslatePost(int number, const QString &caption) {
  const std::optional<TTranslationCodes> codes = OneTextTranslation(caption);
  if (!codes || !posts_.contains(number))
    return;
  // Here a missing set-up is shown on the display as a system line every time, not only through
  // the translator's once-a-minute notice.
  if (!translator_.SetUp()) {
    emit systemLine(HtmlEscaped(TTranslator::NotSetUpText()));
    return;
  }
  translator_.Translate(ReadablePlainCopy(posts_.value(number).body), *codes, this,
                        [this, number](const std::optional<QString> &translation) {
                          // On request, a failed translation leaves the post as it was. The
                          // automatic path in PostShown instead renders the original text, marked.
                          if (!translation || !posts_.contains(number) || !Render)
                            return;
                          QString markup = *translation;
                          // The euro character becomes the markup's "<e>" again before rendering.
                          markup.replace(QChar(0x20AC), QLatin1String("<e>"));
                          emit contentModified(
                              ElementId(number),
                              QStringLiteral("<font style=\"color: #FF0000;\"><b>Translated:</b>"
                                             "&nbsp;&nbsp;") +
                                  Render(markup, kTranslationSender) + QStringLiteral("</font>"));
                        });
}
