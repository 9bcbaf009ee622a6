/*
 * Turns chat markup into an RTF document. Render resets the per-call buffers, and the walker's
 * Walk calls the Write overrides, which fill three strings: font table, colour table and body.
 * Render then wraps them in the RTF header. Each WriteFace and WriteColour adds a table entry and
 * bumps a counter, and the body refers to entries by those counters, so the tables and body must
 * grow together within one call.
 */
#include "markup/display/CBriskRC.h"

#include "markup/ULinks.h"
#include "markup/display/CBriskEdit.h"

QString TBriskRC::Render(const QString &text, const TRenderSwitches &switches, bool paragraphEnd,
                         int minSize, int maxSize) {
  // Only the current colour survives from the previous call; the size limits and switches are
  // taken fresh.
  walk_ = TWalk{&switches, minSize, maxSize, walk_.current};
  fonts_.clear();
  colours_.clear();
  body_.clear();
  fontCount_ = 0;
  colourCount_ = 0;
  selection_.clear();
  styles_ = {};

  WriteDefaultFont();

  QString markup = text + QStringLiteral("</u> ");
  if (URLHighlight)
    markup = MarkLinks(markup);
  Walk(markup);

  QString body = body_;
  if (paragraphEnd) {
    body += QStringLiteral("\\par}");
    if (!Indent)
      body.chop(1);
  }
  const QString document =
      QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl") + fonts_ +
      QStringLiteral("}{\\colortbl ;") + colours_ + QStringLiteral("}\\viewkind4\\uc1") + body +
      u'}';
  // The switches pointer refers to the caller's argument, so it is dropped before returning rather
  // than kept past the call.
  fonts_.clear();
  colours_.clear();
  body_.clear();
  walk_.switches = nullptr;
  if (BriskEdit)
    BriskEdit->Append(document);
  return document;
}

bool TBriskRC::SectionKeepsWhole(QStringView) const {
  return walk_.linkMode && URLHighlight;
}

qsizetype TBriskRC::StepLength(QStringView, qsizetype) const {
  return 1;
}

qsizetype TBriskRC::FindAttributeName(QStringView tag, QStringView name, qsizetype from) const {
  return tag.indexOf(name, from, Qt::CaseInsensitive);
}

void TBriskRC::WriteSmiley(QStringView code) {
  body_ += Smileys->SmileyRichText(code);
}

void TBriskRC::WriteLink(QStringView text) {
  const TStyles before = styles_;
  const QColor colour = walk_.current;
  // The link's own styles, each one only where the text lacks it.
  auto linkStyles = [&](bool on) {
    if (URLBold && !before.bold)
      WriteStyle(u'b', on);
    if (URLItalic && !before.italic)
      WriteStyle(u'i', on);
    if (URLUnderline && !before.underline)
      WriteStyle(u'u', on);
  };
  linkStyles(true);
  // The link colour is set only when it differs, and the colour current before the link is
  // restored after its text.
  const bool recolour = URLCol && URLColor.rgb() != colour.rgb();
  if (recolour)
    SetColour(URLColor, false);
  WriteChars(text);
  linkStyles(false);
  if (recolour)
    SetColour(colour, false);
  if (OnURL)
    OnURL(*this, text.toString());
}

void TBriskRC::WriteChars(QStringView text) {
  if (text.isEmpty())
    return;
  // Selects the newest font (index 0 when none was written) and the newest colour; after two faces
  // and three colours this is "\f1\cf3 ". It is written only when it differs from the last
  // selection.
  const QString selection = QStringLiteral("\\f") +
                            QString::number(fontCount_ > 0 ? fontCount_ - 1 : 0) +
                            QStringLiteral("\\cf") + QString::number(colourCount_) + u' ';
  if (selection != selection_) {
    body_ += selection;
    selection_ = selection;
  }
  for (QChar c : text) {
    if (c == u'\\' || c == u'{' || c == u'}')
      body_ += u'\\';
    body_ += c;
  }
}

QColor TBriskRC::WriteColour(const QColor &colour, bool) {
  // Every call adds a new table entry, even for a colour already listed. The table opens with an
  // empty entry, so the first colour is \cf1.
  ++colourCount_;
  colours_ += QStringLiteral("\\red%1\\green%2\\blue%3;")
                  .arg(colour.red())
                  .arg(colour.green())
                  .arg(colour.blue());
  body_ += QStringLiteral("\\cf") + QString::number(colourCount_);
  return colour;
}

void TBriskRC::WriteFace(const QString &face) {
  if (!FontInstalled(face))
    return;
  QString charset = QStringLiteral("0");
  if (OnGetCharset)
    OnGetCharset(face, charset);
  // A font name ends at ";" and may not open or close a group.
  QString name = face;
  name.remove(u';');
  name.remove(u'{');
  name.remove(u'}');
  name.remove(u'\\');
  // The entry takes the index before the increment, so the first face is \f0.
  fonts_ += QStringLiteral("{\\f%1\\fswiss\\fcharset%2 %3;}")
                .arg(fontCount_)
                .arg(charset.toInt())
                .arg(name);
  ++fontCount_;
}

void TBriskRC::WriteSizePoints(int points) {
  // RTF sizes are in half-points: 10 points become \fs20.
  body_ += QStringLiteral("\\fs") + QString::number(points * 2) + u' ';
}

void TBriskRC::WriteStyle(char16_t style, bool on) {
  switch (style) {
  case u'b':
    body_ += on ? QStringLiteral("\\b ") : QStringLiteral("\\b0 ");
    styles_.bold = on;
    break;
  case u'i':
    body_ += on ? QStringLiteral("\\i ") : QStringLiteral("\\i0 ");
    styles_.italic = on;
    break;
  case u'u':
    body_ += on ? QStringLiteral("\\ul ") : QStringLiteral("\\ulnone ");
    styles_.underline = on;
    break;
  default:
    break;
  }
}
