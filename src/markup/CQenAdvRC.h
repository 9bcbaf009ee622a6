#pragma once
// TQenAdvRC: turns one text of chat markup into the HTML fragment of one chat
// display line. Smiley codes become pictures, links are detected, font sizes
// are clamped, colours are adjusted for readability against the display
// background, and each kind of formatting can be switched off per call.
//
// Everything the sender typed reaches the HTML escaped; only the renderer's own
// elements (font, B/I/U, smiley pictures, link anchors) are raw HTML.

#include "markup/CMarkupWalker.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

struct TRenderCall {
  TRenderSwitches switches;
  int minSize = 7;  // points
  int maxSize = 17; // points
  QString userName; // handed to the display with the line
  // Off only for fragments that are already the program's own HTML; text from
  // another user must always be rendered with escaping on.
  bool escapeText = true;
  bool adjustColours = true;
  bool highlight = false;
  QColor highlightColour;
  bool userLink = false; // wrap the line as a user link named linkName
  QString linkName;
  bool returnHtml = false; // return the line instead of keeping it
  bool flush = false;      // hand the line to the display now
  QString suffix;          // appended as it is
};

class TQenAdvRC : public TMarkupWalker {
public:
  // Renders one markup text. A call with neither flush nor return keeps its HTML
  // and the next call appends to it; flush hands the whole line to OnRenderLine,
  // return gives it back. Both clear it for the next line.
  QString RenderMessage(const QString &text, const TRenderCall &call);

  // "#" + RRGGBB, also with "$" after the "#"; anything else is black.
  static QColor ParseHtmlColour(QStringView text);
  // "#" + RRGGBB in upper-case hexadecimal.
  static QString HtmlColour(const QColor &colour);

  // Owner's settings (with DefaultFont, Smileys and IsFontInstalled).
  QColor Background = QColor(0xF4, 0xF4, 0xF4); // the display's background
  double ReadabilityThreshold = 0.28;           // least lightness difference
  int LineLimit = 400;                          // lines the display keeps
  bool LinkDetection = true;

  // Raised for every link written, so that the window can collect links.
  std::function<void(TQenAdvRC &sender, const QString &link)> OnLink;
  // Receives each finished line and its user name (the display's RenderLine).
  std::function<void(const QString &html, const QString &userName)> OnRenderLine;

  int MessageCount() const { return messageCount_; }

private:
  bool DetectsLinks() const override { return LinkDetection; }
  void WriteChars(QStringView text) override; // escaped when the call escapes
  void WriteSmiley(QStringView code) override;
  void WriteLink(QStringView link) override;
  QColor WriteColour(const QColor &colour, bool fromMarkup) override;
  void WriteFace(const QString &face) override;
  void WriteSizePoints(int points) override;
  void WriteStyle(char16_t style, bool on) override;
  QColor Readable(const QColor &colour) const;
  bool KnownFont(const QString &family); // FontInstalled, the system's answers kept
  QString Escaped(QStringView text);

  const TRenderCall *call_ = nullptr;
  QString out_;  // this call's HTML
  QString body_; // the line so far
  QString closing_ = QStringLiteral("</font>");
  int messageCount_ = 0;
  char16_t lastEscaped_ = 0;
  QHash<QString, bool> fonts_;
};
