#include "markup/display/URtfReader.h"

#include "common/UText.h"

#include <QColor>
#include <QHash>
#include <QTextCharFormat>
#include <QTextCursor>
#include <vector>

namespace {

enum class TDestination { Body, FontTable, ColourTable, Skip };

// Copied onto the stack at each opening brace and restored at the matching closing one, so changes
// made inside a group end with it.
struct TGroupState {
  TDestination destination = TDestination::Body;
  QTextCharFormat format;
  int unicodeSkip = 1; // characters after "\u" that stand in for it
};

class TRtfReader {
public:
  // The cursor's format at the start is what \plain returns to and what a missing colour falls
  // back to.
  TRtfReader(QTextCursor &cursor, QStringView rtf) : cursor_(cursor), rtf_(rtf) {
    baseFormat_ = cursor.charFormat();
  }

  void Read() {
    std::vector<TGroupState> stack;
    TGroupState state;
    state.format = baseFormat_;
    bool started = false;
    qsizetype i = 0;
    while (i < rtf_.size()) {
      const QChar c = rtf_[i];
      if (c == u'{') {
        stack.push_back(state);
        started = true;
        ++i;
        continue;
      }
      // The pending run is flushed with the inner group's format before that format is dropped,
      // and a font entry without its closing semicolon is kept when its group ends. A closing
      // brace with no open group ends reading.
      if (c == u'}') {
        Flush(state);
        if (state.destination == TDestination::FontTable)
          EndFont();
        if (stack.empty())
          break;
        state = stack.back();
        stack.pop_back();
        ++i;
        if (stack.empty() && started)
          break; // the document has ended; anything after it is not text
        continue;
      }
      if (c == u'\\') {
        i = ControlAt(i + 1, state);
        continue;
      }
      // Bare line breaks are not text in RTF; paragraphs come only from \par or from a backslash
      // before a line break.
      if (c == u'\r' || c == u'\n') {
        ++i;
        continue;
      }
      Text(QString(c), state);
      ++i;
    }
    Flush(state);
  }

private:
  // Reads the control word or symbol after a backslash; returns where reading goes on.
  qsizetype ControlAt(qsizetype i, TGroupState &state) {
    if (i >= rtf_.size())
      return i;
    const QChar c = rtf_[i];
    if (!c.isLetter()) {
      switch (c.unicode()) {
      case u'\\':
      case u'{':
      case u'}':
        Text(QString(c), state);
        return i + 1;
      case u'~':
        Text(QString(QChar(0xA0)), state);
        return i + 1;
      // The skip lasts until the group's closing brace restores the outer state, so only the
      // marked group is dropped.
      case u'*':
        Flush(state);
        state.destination = TDestination::Skip;
        return i + 1;
      // Two hex digits are one code-page byte, turned into text by FromWire. The length check
      // refuses a single digit at the end, and three characters are passed over either way.
      case u'\'': {
        bool ok = false;
        const int byte = rtf_.mid(i + 1, 2).toInt(&ok, 16);
        if (ok && i + 3 <= rtf_.size()) {
          const char b = char(byte);
          Text(FromWire(QByteArrayView(&b, 1)), state);
        }
        return i + 3;
      }
      case u'\r':
      case u'\n':
        Word(QStringLiteral("par"), false, 0, state);
        return i + 1;
      default:
        return i + 1; // other symbols carry nothing this reader shows
      }
    }
    qsizetype end = i;
    while (end < rtf_.size() && end - i < 32 && rtf_[end].isLetter() && rtf_[end].unicode() < 128)
      ++end;
    const QString word = rtf_.mid(i, end - i).toString();
    bool hasNumber = false;
    int number = 0;
    // The number is an optional minus and up to ten digits: \fs24 gives "fs" and 24, \b0 gives "b"
    // and 0, and a minus without digits is left as text. Digits that toInt cannot hold are still
    // passed over, with no number.
    qsizetype digits = end;
    if (digits < rtf_.size() && rtf_[digits] == u'-')
      ++digits;
    while (digits < rtf_.size() && rtf_[digits].isDigit() && digits - end < 10)
      ++digits;
    if (digits > end && !(digits == end + 1 && rtf_[end] == u'-')) {
      number = rtf_.mid(end, digits - end).toInt(&hasNumber);
      end = digits;
    }
    if (end < rtf_.size() && rtf_[end] == u' ')
      ++end; // the space that ends a control word belongs to it
    end = Word(word, hasNumber, number, state, end);
    return end;
  }

  qsizetype Word(const QString &word, bool hasNumber, int number, TGroupState &state,
                 qsizetype next = 0) {
    if (state.destination == TDestination::Skip)
      return next;
    if (word == u"fonttbl") {
      state.destination = TDestination::FontTable;
      return next;
    }
    if (word == u"colortbl") {
      Flush(state);
      state.destination = TDestination::ColourTable;
      return next;
    }
    // In the font table only \f with a number starts an entry, closing the one before it; other
    // words there are ignored.
    if (state.destination == TDestination::FontTable) {
      if (word == u"f" && hasNumber) {
        EndFont();
        fontIndex_ = number;
      }
      return next;
    }
    // Colour components accumulate in rgb_ until the semicolon handled in Text stores them; a
    // missing number counts as 0 and others are clamped to 0 to 255.
    if (state.destination == TDestination::ColourTable) {
      const int value = qBound(0, number, 255);
      if (word == u"red")
        rgb_.setRed(value);
      else if (word == u"green")
        rgb_.setGreen(value);
      else if (word == u"blue")
        rgb_.setBlue(value);
      return next;
    }
    // A word alone or with a non-zero number turns its property on, so \b and \b1 set bold and \b0
    // clears it. Changes go to a copy and are applied only after the old run is flushed, so
    // earlier text keeps its format.
    const bool on = !hasNumber || number != 0;
    QTextCharFormat format = state.format;
    if (word == u"par") {
      Flush(state);
      cursor_.insertBlock();
    } else if (word == u"line") {
      Text(QString(QChar::LineSeparator), state);
    } else if (word == u"tab") {
      Text(QStringLiteral("\t"), state);
    } else if (word == u"b") {
      format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    } else if (word == u"i") {
      format.setFontItalic(on);
    } else if (word == u"ul") {
      format.setFontUnderline(on);
    } else if (word == u"ulnone") {
      format.setFontUnderline(false);
    } else if (word == u"strike") {
      format.setFontStrikeOut(on);
    } else if (word == u"plain") {
      format = baseFormat_;
    } else if (word == u"f" && hasNumber) {
      const auto font = fonts_.constFind(number);
      if (font != fonts_.constEnd())
        format.setFontFamilies({*font});
    } else if (word == u"cf" && hasNumber) {
      if (number > 0 && number < int(colours_.size()))
        format.setForeground(colours_[number]);
      else
        format.setForeground(baseFormat_.foreground());
    } else if (word == u"fs" && hasNumber && number > 0) {
      // Sizes are in half points: \fs24 is 12 points.
      format.setFontPointSize(number / 2.0);
    } else if (word == u"u" && hasNumber) {
      Text(QString(QChar(char16_t(number < 0 ? number + 65536 : number))), state);
      return SkipFallback(next, state.unicodeSkip);
    } else if (word == u"uc" && hasNumber) {
      state.unicodeSkip = qBound(0, number, 8);
    }
    if (format != state.format) {
      Flush(state);
      state.format = format;
    }
    return next;
  }

  // Skips the stand-in characters after a "\u" character.
  qsizetype SkipFallback(qsizetype i, int count) {
    while (count-- > 0 && i < rtf_.size()) {
      if (rtf_[i] == u'\\' && i + 1 < rtf_.size() && rtf_[i + 1] == u'\'')
        i += 4;
      else if (rtf_[i] == u'{' || rtf_[i] == u'}' || rtf_[i] == u'\\')
        break;
      else
        ++i;
    }
    return i;
  }

  // In the colour table only a semicolon matters: it stores rgb_ as the next entry and starts the
  // next one from black.
  void Text(const QString &text, TGroupState &state) {
    switch (state.destination) {
    case TDestination::Body:
      run_ += text;
      break;
    case TDestination::FontTable:
      for (QChar c : text) {
        if (c == u';')
          EndFont();
        else
          fontName_ += c;
      }
      break;
    case TDestination::ColourTable:
      if (text == u";") {
        colours_.push_back(rgb_);
        rgb_ = QColor(0, 0, 0);
      }
      break;
    case TDestination::Skip:
      break;
    }
  }

  // A name without an index, or an empty name, is not stored; a repeated index replaces the
  // earlier name.
  void EndFont() {
    const QString name = fontName_.trimmed();
    if (fontIndex_ >= 0 && !name.isEmpty())
      fonts_.insert(fontIndex_, name);
    fontName_.clear();
    fontIndex_ = -1;
  }

  void Flush(const TGroupState &state) {
    if (run_.isEmpty())
      return;
    cursor_.insertText(run_, state.format);
    run_.clear();
  }

  QTextCursor &cursor_;
  QStringView rtf_;
  QTextCharFormat baseFormat_;
  QString run_;
  QHash<int, QString> fonts_;
  QString fontName_;
  int fontIndex_ = -1;
  std::vector<QColor> colours_; // entry 0 is the automatic colour
  QColor rgb_{0, 0, 0};
};

} // namespace

// One edit block makes the whole insertion a single undo step.
void InsertRtf(QTextCursor &cursor, QStringView rtf) {
  cursor.beginEditBlock();
  TRtfReader(cursor, rtf).Read();
  cursor.endEditBlock();
}
