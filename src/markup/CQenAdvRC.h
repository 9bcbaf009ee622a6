#pragma once
// TQenAdvRC: turns one text of chat markup into the HTML fragment of one chat
// display line. Smiley codes become pictures, links are detected, font sizes
// are clamped, colours are adjusted for readability against the display
// background, and each kind of formatting can be switched off per call.
//
// Everything the sender typed reaches the HTML escaped; only the renderer's own
// elements (font, B/I/U, smiley pictures, link anchors) are raw HTML.

#include "markup/CSmileys.h"
#include "markup/UMarkup.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// The display filters of one render call; each one off drops that formatting.
struct TRenderSwitches {
  bool smileys = true;
  bool colours = true;
  bool styles = true;  // bold, italic, underline and "<e>"
  bool faces = true;
  bool sizes = true;
  bool fades = true;
  bool alts = true;    // alternating colours
  bool tattoos = true; // off: tattoo fonts ignored and the text after them dropped
};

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

struct TRenderFont {
  QString face = QStringLiteral("Arial");
  int size = 10; // points
  QColor colour = QColor(0, 0, 0);
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class TQenAdvRC {
public:
  // Renders one markup text. A call with neither flush nor return keeps its HTML
  // and the next call appends to it; flush hands the whole line to OnRenderLine,
  // return gives it back. Both clear it for the next line.
  QString RenderMessage(const QString &text, const TRenderCall &call);

  // "#" + RRGGBB, also with "$" after the "#"; anything else is black.
  static QColor ParseHtmlColour(QStringView text);
  // "#" + RRGGBB in upper-case hexadecimal.
  static QString HtmlColour(const QColor &colour);

  // Owner's settings.
  TRenderFont DefaultFont;
  QColor Background = QColor(0xF4, 0xF4, 0xF4); // the display's background
  double ReadabilityThreshold = 0.28;           // least lightness difference
  int LineLimit = 400;                          // lines the display keeps
  bool LinkDetection = true;
  const TSmileys *Smileys = &SharedSmileys();
  // Whether a font family is installed; unset, the system's font database is
  // asked (and nothing is installed without a GUI application).
  std::function<bool(const QString &family)> IsFontInstalled;

  // Raised for every link written, so that the window can collect links.
  std::function<void(TQenAdvRC &sender, const QString &link)> OnLink;
  // Receives each finished line and its user name (the display's RenderLine).
  std::function<void(const QString &html, const QString &userName)> OnRenderLine;

  int MessageCount() const { return messageCount_; }

private:
  void Process(const std::vector<TMarkupToken> &tokens);
  void ProcessTag(const QString &tag);
  std::size_t Fade(const std::vector<TMarkupToken> &tokens, std::size_t open);
  std::size_t Alternate(const std::vector<TMarkupToken> &tokens, std::size_t open);
  // A token inside a fade or alt section other than text: tags and escapes as
  // usual, fade and alt tags without effect.
  void SectionToken(const TMarkupToken &token);

  // Each character but a space in the next colour of a fade or alt section;
  // a smiley takes one colour's place without using it.
  void WriteStepped(QStringView text, const std::function<QColor()> &nextColour);
  void WriteText(QStringView text, bool smileys);
  void WriteChars(QStringView text); // escaped when the call escapes
  void WriteSmiley(QStringView code);
  void WriteColour(const QColor &colour, bool fromMarkup);
  void WriteFace(const QString &face);
  void WriteSize(const QString &sizeText);
  void WriteSizePoints(int points);
  void WriteStyle(char16_t style); // 'B', 'I' or 'U'
  void ApplyEscape(const QString &escape);
  QColor Readable(const QColor &colour) const;
  bool FontInstalled(const QString &family);
  QString Escaped(QStringView text);
  bool WritesLink(QStringView text) const;

  const TRenderCall *call_ = nullptr;
  QString out_;  // this call's HTML
  QString body_; // the line so far
  QString closing_ = QStringLiteral("</font>");
  QColor current_;
  bool linkMode_ = false;
  bool dropNextText_ = false;
  int messageCount_ = 0;
  char16_t lastEscaped_ = 0;
  QHash<QString, bool> fonts_;
};
