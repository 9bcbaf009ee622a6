#pragma once
// A renderer over a small catalogue in a temporary program folder, with a
// white display background and "Tahoma" as the only installed font, so that
// every line starts with the same default font (size and colour only).

#include "markup/CQenAdvRC.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

// Shows texts as text in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

inline void WriteTextFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class MarkupFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    WriteTextFile(dir.filePath("Smilies.ini"),
                  "[General]\r\nMax=4\r\nCount=6\r\n"
                  "[0]\r\nSyntax=:)\r\nFilename={path}\\Smileys\\smile.rtf\r\n"
                  "[1]\r\nSyntax=:))\r\nFilename={path}\\Smileys\\laugh.rtf\r\n"
                  "[2]\r\nSyntax=:D\r\nFilename={path}\\Smileys\\grin.rtf\r\n"
                  "[3]\r\nSyntax=<3\r\nFilename={path}\\Smileys\\heart.rtf\r\n"
                  "[4]\r\nSyntax=:d\r\nFilename={path}\\Smileys\\other.rtf\r\n"
                  "[5]\r\nSyntax=(beer)\r\nFilename={path}\\Smileys\\beer.rtf\r\n");
    smileys.SetProgramFolder(dir.path());
    smileys.LoadSmileys();
    Reset();
  }

  // A new renderer: counter and escaper memory start afresh.
  void Reset() {
    rc = TQenAdvRC();
    rc.Smileys = &smileys;
    rc.Background = QColor(255, 255, 255);
    rc.IsFontInstalled = [](const QString &family) {
      return family.compare("Tahoma", Qt::CaseInsensitive) == 0;
    };
  }

  // The HTML of one returned line.
  QString Line(const QString &markup, TRenderCall call = {}) {
    call.returnHtml = true;
    return rc.RenderMessage(markup, call);
  }

  // The line without the default font that opens every line.
  QString Body(const QString &markup, TRenderCall call = {}) {
    const QString line = Line(markup, call);
    EXPECT_TRUE(line.startsWith(kOpening)) << line.toStdString();
    return line.mid(kOpening.size());
  }

  QString Picture(const QString &name) const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath("Smileys/" + name)).toString();
  }

  const QString kOpening = QStringLiteral("<font style=\"FONT-SIZE: 10pt\"><font color=#000000>");
  QTemporaryDir dir;
  TSmileys smileys;
  TQenAdvRC rc;
};
