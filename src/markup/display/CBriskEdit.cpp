#include "markup/display/CBriskEdit.h"

#include "markup/display/URtfReader.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

TBriskEdit::TBriskEdit(QWidget *parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Addresses in the box are plain text: nothing is turned into a link by itself.
  setTextInteractionFlags(textInteractionFlags() & ~Qt::LinksAccessibleByMouse);
}

void TBriskEdit::Append(const QString &rtf) {
  if (rtf.isEmpty())
    return;
  if (paused_) {
    queue_.append(rtf);
    return;
  }
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  InsertRtf(cursor, rtf);
  ApplyLineLimit();
  if (AutoScroll)
    ScrollToEnd();
}

void TBriskEdit::SetMaxLinesEnabled(bool on) {
  maxLinesEnabled_ = on;
  ApplyLineLimit();
}

void TBriskEdit::SetMaxLines(int lines) {
  maxLines_ = lines;
  ApplyLineLimit();
}

int TBriskEdit::LineCount() const {
  const QTextDocument *doc = document();
  int count = doc->blockCount();
  if (doc->lastBlock().length() <= 1) // holds only the end-of-block mark
    --count;
  return count;
}

void TBriskEdit::ApplyLineLimit() {
  if (!maxLinesEnabled_ || maxLines_ < 0)
    return;
  const int excess = LineCount() - maxLines_;
  if (excess <= 0)
    return;
  // The first lines go in one edit: from the start to the start of the first line kept.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::Start);
  if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess))
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor); // every line goes
  cursor.removeSelectedText();
}

void TBriskEdit::ScrollToEnd() {
  if (AutoScrollMethod == 2) {
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
    return;
  }
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
