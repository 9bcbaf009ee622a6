#include "markup/display/CBriskRC.h"

#include "markup/ULinks.h"
#include "markup/display/CBriskEdit.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <optional>

namespace {

bool Is(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool IsFadeOpen(QStringView tag) { return tag.startsWith(u"<fade #", Qt::CaseInsensitive); }
bool IsAltOpen(QStringView tag) { return tag.startsWith(u"<alt #", Qt::CaseInsensitive); }
bool IsSectionTag(QStringView tag) {
  return IsFadeOpen(tag) || IsAltOpen(tag) || Is(tag, u"</fade>") || Is(tag, u"</alt>");
}

std::size_t FindClosing(const std::vector<TMarkupToken> &tokens, std::size_t from, QStringView closing) {
  for (std::size_t k = from; k < tokens.size(); ++k)
    if (tokens[k].kind == TTokenKind::Tag && Is(tokens[k].text, closing))
      return k;
  return tokens.size();
}

int CountNonSpace(QStringView text) {
  return int(text.size() - std::count(text.begin(), text.end(), u' '));
}

// One attribute of a font tag: a space, the name, "=" and the value in double quotes.
std::optional<QString> FontAttribute(QStringView tag, QStringView name) {
  for (qsizetype from = 0;;) {
    const qsizetype at = tag.indexOf(name, from, Qt::CaseInsensitive);
    if (at < 0)
      return std::nullopt;
    from = at + 1;
    const qsizetype eq = at + name.size();
    if (at == 0 || !tag[at - 1].isSpace() || eq + 1 >= tag.size() || tag[eq] != u'=' || tag[eq + 1] != u'"')
      continue;
    qsizetype close = tag.indexOf(u'"', eq + 2);
    if (close < 0)
      close = tag.endsWith(u'>') ? tag.size() - 1 : tag.size();
    return tag.mid(eq + 2, close - eq - 2).toString();
  }
}

} // namespace

QString TBriskRC::Render(const QString &text, const TRenderSwitches &switches, bool paragraphEnd, int minSize,
                         int maxSize) {
  switches_ = &switches;
  minSize_ = minSize;
  maxSize_ = maxSize;
  fonts_.clear();
  colours_.clear();
  body_.clear();
  fontCount_ = 0;
  colourCount_ = 0;
  selection_.clear();
  styles_ = {};
  linkMode_ = false;
  dropNextText_ = false;

  WriteSizePoints(std::clamp(DefaultFont.size, 7, 17));
  WriteFace(DefaultFont.face);
  WriteColour(DefaultFont.colour);
  if (DefaultFont.bold)
    WriteStyle(u'b', true);
  if (DefaultFont.italic)
    WriteStyle(u'i', true);
  if (DefaultFont.underline)
    WriteStyle(u'u', true);

  QString markup = text + QStringLiteral("</u> ");
  if (URLHighlight)
    markup = MarkLinks(markup);
  Process(TokenizeMarkup(RewriteEscapes(markup)));

  QString body = body_;
  if (paragraphEnd) {
    body += QStringLiteral("\\par}");
    if (!Indent)
      body.chop(1);
  }
  const QString document = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl") + fonts_ +
                           QStringLiteral("}{\\colortbl ;") + colours_ + QStringLiteral("}\\viewkind4\\uc1") + body +
                           u'}';
  fonts_.clear();
  colours_.clear();
  body_.clear();
  switches_ = nullptr;
  if (BriskEdit)
    BriskEdit->Append(document);
  return document;
}

void TBriskRC::Process(const std::vector<TMarkupToken> &tokens) {
  const TRenderSwitches &sw = *switches_;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TMarkupToken &token = tokens[i];
    switch (token.kind) {
    case TTokenKind::Text:
      if (std::exchange(dropNextText_, false))
        break;
      WriteText(token.text, true);
      break;
    case TTokenKind::Literal:
      WriteText(token.text, false);
      break;
    case TTokenKind::Escape:
      ApplyEscape(token.text);
      break;
    case TTokenKind::Tag:
      if (IsFadeOpen(token.text) || Is(token.text, u"</fade>")) {
        if (!sw.fades)
          WriteText(token.text, true);
        else if (IsFadeOpen(token.text))
          i = Fade(tokens, i);
      } else if (IsAltOpen(token.text) || Is(token.text, u"</alt>")) {
        if (!sw.alts)
          WriteText(token.text, true);
        else if (IsAltOpen(token.text))
          i = Alternate(tokens, i);
      } else {
        ProcessTag(token.text);
      }
      break;
    }
  }
}

void TBriskRC::ProcessTag(const QString &tag) {
  const TRenderSwitches &sw = *switches_;
  const QString lower = tag.toLower();
  if (lower == u"</url>") {
    linkMode_ = false;
  } else if (lower == u"<url>") {
    linkMode_ = true;
  } else if ((lower.startsWith(u"</") && ColourWord(QStringView(lower).mid(2).chopped(1))) ||
             (lower.size() == 10 && lower.startsWith(u"</#"))) {
    WriteColour(DefaultFont.colour);
  } else if (lower == u"</font tattoo>") {
    if (sw.tattoos) {
      WriteFace(DefaultFont.face);
      WriteSize(QString::number(DefaultFont.size));
    }
  } else if (lower == u"</font>") {
    if (sw.tattoos || sw.faces)
      WriteFace(DefaultFont.face);
    if (sw.tattoos || sw.sizes)
      WriteSize(QString::number(DefaultFont.size));
  } else if (lower == u"</b>" || lower == u"</i>" || lower == u"</u>") {
    if (sw.styles)
      WriteStyle(lower[2].unicode(), false);
  } else if (lower.startsWith(u"<font ")) {
    const bool tattoo = lower.contains(u"tattoo");
    if (tattoo && !sw.tattoos) {
      dropNextText_ = true;
      return;
    }
    if (tattoo || sw.faces) {
      if (const auto face = FontAttribute(tag, u"face"))
        WriteFace(*face);
      if (const auto name = FontAttribute(tag, u"name"))
        WriteFace(*name);
    }
    if (tattoo || sw.sizes)
      if (const auto size = FontAttribute(tag, u"size"))
        WriteSize(*size);
    if (tattoo || sw.colours) {
      if (const auto colour = FontAttribute(tag, u"color"))
        WriteColour(TQenAdvRC::ParseHtmlColour(*colour));
      if (const auto colour = FontAttribute(tag, u"colour"))
        WriteColour(TQenAdvRC::ParseHtmlColour(*colour));
    }
  } else if (lower.size() == 9 && lower.startsWith(u"<#")) {
    if (sw.colours)
      WriteColour(TQenAdvRC::ParseHtmlColour(QStringView(tag).mid(1, 7)));
  } else if (lower == u"<b>" || lower == u"<i>" || lower == u"<u>") {
    if (sw.styles)
      WriteStyle(lower[1].unicode(), true);
  } else if (lower == u"<e>") {
    if (sw.styles)
      WriteText(QString(QChar(0x20AC)), false); // byte 80 of the code page
  } else if (lower.size() > 2 && lower.startsWith(u'<')) {
    if (sw.colours)
      if (const auto colour = ColourWord(QStringView(lower).mid(1).chopped(1)))
        WriteColour(*colour);
  }
}

void TBriskRC::SectionToken(const TMarkupToken &token) {
  if (token.kind == TTokenKind::Escape)
    ApplyEscape(token.text);
  else if (token.kind == TTokenKind::Tag && !IsSectionTag(token.text))
    ProcessTag(token.text);
}

std::size_t TBriskRC::Fade(const std::vector<TMarkupToken> &tokens, std::size_t open) {
  const std::vector<QColor> colours = TagColourList(tokens[open].text);
  const std::size_t close = FindClosing(tokens, open + 1, u"</fade>");
  int n = 0;
  bool inAlt = false;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &t = tokens[k];
    if (t.kind == TTokenKind::Tag && IsAltOpen(t.text))
      inAlt = true;
    else if (t.kind == TTokenKind::Tag && Is(t.text, u"</alt>"))
      inAlt = false;
    else if (t.kind == TTokenKind::Text && !inAlt)
      n += CountNonSpace(t.text);
  }
  const std::array<QRgb, 128> table = FadeTable(colours);
  auto colourAt = [&](int p) -> QColor {
    if (colours.size() == 1)
      return colours[0];
    const std::optional<int> index = FadeIndex(p, n);
    return index ? QColor::fromRgb(table[*index]) : QColor(0, 0, 0);
  };
  const QColor before = current_;
  const bool smileys = switches_->smileys && Smileys;
  int p = 0;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &token = tokens[k];
    if (token.kind != TTokenKind::Text) {
      SectionToken(token); // literal text inside a fade is dropped
      continue;
    }
    if (std::exchange(dropNextText_, false))
      continue;
    const QStringView text(token.text);
    if (linkMode_ && URLHighlight) {
      WriteText(text, false);
      continue;
    }
    if (text.size() == 1) {
      WriteColour(colours[0]);
      WriteText(text, true);
      continue;
    }
    for (qsizetype i = 0; i < text.size();) {
      if (smileys) {
        if (const qsizetype len = Smileys->MatchAt(text, i)) {
          ++p;
          body_ += Smileys->SmileyRichText(text.mid(i, len));
          i += len;
          continue;
        }
      }
      if (text[i] != u' ')
        WriteColour(colourAt(++p));
      WriteChars(text.mid(i, 1));
      ++i;
    }
  }
  WriteColour(before);
  return close;
}

std::size_t TBriskRC::Alternate(const std::vector<TMarkupToken> &tokens, std::size_t open) {
  const std::vector<QColor> colours = TagColourList(tokens[open].text);
  const std::size_t close = FindClosing(tokens, open + 1, u"</alt>");
  const QColor before = current_;
  const bool smileys = switches_->smileys && Smileys;
  if (colours.size() == 1)
    WriteColour(colours[0]);
  std::size_t next = 0;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &token = tokens[k];
    if (token.kind == TTokenKind::Literal) {
      WriteText(token.text, false);
      continue;
    }
    if (token.kind != TTokenKind::Text) {
      SectionToken(token);
      continue;
    }
    if (std::exchange(dropNextText_, false))
      continue;
    const QStringView text(token.text);
    if (colours.size() == 1 || (linkMode_ && URLHighlight)) {
      WriteText(text, true);
      continue;
    }
    for (qsizetype i = 0; i < text.size();) {
      if (smileys) {
        if (const qsizetype len = Smileys->MatchAt(text, i)) {
          ++next;
          body_ += Smileys->SmileyRichText(text.mid(i, len));
          i += len;
          continue;
        }
      }
      if (text[i] != u' ')
        WriteColour(colours[next++ % colours.size()]);
      WriteChars(text.mid(i, 1));
      ++i;
    }
  }
  WriteColour(before);
  return close;
}

void TBriskRC::WriteText(QStringView text, bool smileys) {
  if (linkMode_ && URLHighlight) {
    if (IsWebLink(text)) {
      WriteLink(text);
      return;
    }
    smileys = false;
  }
  if (!smileys || !switches_->smileys || !Smileys) {
    WriteChars(text);
    return;
  }
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size();) {
    if (const qsizetype len = Smileys->MatchAt(text, i)) {
      WriteChars(text.mid(run, i - run));
      body_ += Smileys->SmileyRichText(text.mid(i, len));
      i += len;
      run = i;
    } else {
      ++i;
    }
  }
  WriteChars(text.mid(run));
}

void TBriskRC::WriteLink(QStringView text) {
  const TStyles before = styles_;
  const QColor colour = current_;
  if (URLBold && !before.bold)
    WriteStyle(u'b', true);
  if (URLItalic && !before.italic)
    WriteStyle(u'i', true);
  if (URLUnderline && !before.underline)
    WriteStyle(u'u', true);
  const bool recolour = URLCol && URLColor.rgb() != colour.rgb();
  if (recolour)
    WriteColour(URLColor);
  WriteChars(text);
  if (URLBold && !before.bold)
    WriteStyle(u'b', false);
  if (URLItalic && !before.italic)
    WriteStyle(u'i', false);
  if (URLUnderline && !before.underline)
    WriteStyle(u'u', false);
  if (recolour)
    WriteColour(colour);
  if (OnURL)
    OnURL(*this, text.toString());
}

void TBriskRC::WriteChars(QStringView text) {
  if (text.isEmpty())
    return;
  const QString selection = QStringLiteral("\\f") + QString::number(fontCount_ > 0 ? fontCount_ - 1 : 0) +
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

void TBriskRC::WriteColour(const QColor &colour) {
  ++colourCount_;
  colours_ += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(colour.red()).arg(colour.green()).arg(colour.blue());
  body_ += QStringLiteral("\\cf") + QString::number(colourCount_);
  current_ = colour;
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
  fonts_ += QStringLiteral("{\\f%1\\fswiss\\fcharset%2 %3;}").arg(fontCount_).arg(charset.toInt()).arg(name);
  ++fontCount_;
}

void TBriskRC::WriteSize(const QString &sizeText) {
  bool ok = false;
  int points = sizeText.trimmed().toInt(&ok);
  if (!ok)
    points = 10;
  WriteSizePoints(std::min(std::max(points, minSize_), maxSize_));
}

void TBriskRC::WriteSizePoints(int points) { body_ += QStringLiteral("\\fs") + QString::number(points * 2) + u' '; }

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

void TBriskRC::ApplyEscape(const QString &escape) {
  if (escape.size() == 10 && escape.startsWith(QStringView(u"\x1b[#")) && switches_->colours)
    WriteColour(TQenAdvRC::ParseHtmlColour(QStringView(escape).mid(2, 7)));
}

bool TBriskRC::FontInstalled(const QString &family) {
  if (family.isEmpty())
    return false;
  if (IsFontInstalled)
    return IsFontInstalled(family);
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr && QFontDatabase::hasFamily(family);
}
