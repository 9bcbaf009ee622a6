#pragma once
// A reader for the rich-text format (RTF) that the rich-edit renderer writes:
// the font and colour tables, font, colour and size selection, bold, italic,
// underline and strike-out, paragraph and line breaks, escaped braces and
// backslashes, "\'hh" code-page bytes and "\u" characters. Unknown control
// words are skipped, groups marked "\*" are skipped whole, and text after the
// outermost group has closed (such as a stray closing brace) is ignored.

#include <QStringView>

class QTextCursor;

// Inserts the document at the cursor, as formatted text and paragraphs.
void InsertRtf(QTextCursor &cursor, QStringView rtf);
