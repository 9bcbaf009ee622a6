#pragma once
// TPostTranslations: the translations of the posts one display shows (the
// room's or a conversation's). It keeps every post shown by its message
// number, translates the post of a member for whom the user chose a
// language as soon as it is shown (the post shows at once; its text element
// is replaced when the translation arrives, so nothing waits and the order of
// the lines holds), and translates one post on request from its own plain
// copy, never from text carried in a link.

#include "compose/UTranslate.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

class TTranslator;

class TPostTranslations : public QObject {
  Q_OBJECT
public:
  // Posts kept: the newest shown.
  static constexpr int kKeptPlainCopies = 1000;
  static inline const QString kTranslationSender = QStringLiteral(" trans user ");

  explicit TPostTranslations(TTranslator &translator, QObject *parent = nullptr);

  // Markup rendered with the display's filters under a sender's name.
  std::function<QString(const QString &markup, const QString &sender)> Render;
  // The language chosen for a sender's posts, or empty.
  std::function<QString(const QString &sender)> LanguageOf;
  std::function<bool(const QString &sender)> IsOwn;

  // A post was shown: its body as on the wire (header cut off) and the
  // message number of its text element ("text_" + number).
  void PostShown(const QString &sender, const QString &body, int number);
  // The message number of a text link ("usertext:a_" + number + "_" +
  // sender), or 0 when it is no such link or its post is not known.
  int TextLinkNumber(const QString &address) const;
  // Translates the post's plain copy as the "pmText" item says.
  void TranslatePost(int number, const QString &caption);
  // The display was emptied.
  void Clear() {
    posts_.clear();
    order_.clear();
  }

signals:
  // Replace the inner HTML of a page element.
  void contentModified(const QString &elementId, const QString &html);
  // A system line for the display (the program's own markup).
  void systemLine(const QString &html);

private:
  struct TShownPost {
    QString sender;
    QString body; // as on the wire, header cut off
  };
  TTranslator &translator_;
  QHash<int, TShownPost> posts_;
  QQueue<int> order_; // message numbers, oldest first
};
