// Fuzz target of the rich-text reader: any 8-bit text inserted into a document.

#include "common/UText.h"
#include "markup/display/URtfReader.h"

#include "fuzz_support.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // Fonts and text layout need an application of the GUI kind; no window shows.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  QTextDocument document;
  QTextCursor cursor(&document);
  InsertRtf(cursor, FromWire(QByteArrayView(data, static_cast<qsizetype>(size))));
  document.toPlainText();
  return 0;
}
