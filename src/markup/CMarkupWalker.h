#pragma once
// TMarkupWalker: the one walk over the tokens of chat markup that every renderer
// of it shares. It reads tags, escape colours, font attributes, fade and alt
// sections, tattoo fonts, link marks and the switches of a call, and tells the
// renderer what to write through a small set of output steps (characters,
// smiley, link, colour, face, size, style). A renderer supplies those steps and
// its own document around them.

#include "markup/CSmileys.h"
#include "markup/UMarkup.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The display filters of one render call; each one off drops that formatting.
struct TRenderSwitches {
  bool smileys = true;
  bool colours = true;
  bool styles = true; // bold, italic, underline and "<e>"
  bool faces = true;
  bool sizes = true;
  bool fades = true;
  bool alts = true;    // alternating colours
  bool tattoos = true; // off: tattoo fonts ignored and the text after them dropped
};

// A font of the markup: the owner's default one that opens every line.
struct TRenderFont {
  QString face = QStringLiteral("Arial");
  int size = 10; // points
  QColor colour = QColor(0, 0, 0);
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class TMarkupWalker {
public:
  virtual ~TMarkupWalker() = default;

  // Owner's settings.
  TRenderFont DefaultFont;
  const TSmileys *Smileys = &SharedSmileys();
  // Whether a font family is installed; unset, the system's font database is
  // asked (and nothing is installed without a GUI application).
  std::function<bool(const QString &family)> IsFontInstalled;

protected:
  TMarkupWalker() = default;
  TMarkupWalker(const TMarkupWalker &) = default;
  TMarkupWalker &operator=(const TMarkupWalker &) = default;

  // The state of one walk. A renderer sets it before the walk; one that can be
  // entered again from a link handler sets it aside around the inner walk.
  struct TWalk {
    const TRenderSwitches *switches = nullptr;
    int minSize = 7;           // points
    int maxSize = 17;          // points
    QColor current;            // the colour written last
    bool linkMode = false;     // between "<url>" and "</url>"
    bool dropNextText = false; // after a tattoo font that the switches ignore
  };
  TWalk walk_;

  // Writes the default font that opens a line: its size kept to 7..17 points
  // whatever the call's own limits are, face, colour and styles.
  void WriteDefaultFont();
  // Rewrites the escapes of prepared markup, cuts it into tokens and walks them.
  void Walk(QStringView markup);
  // Text with links (in link mode) and, when asked and switched on, smileys.
  void WriteText(QStringView text, bool smileys);
  // A size from markup, kept within the call's limits; not a number is 10.
  void WriteSize(const QString &sizeText);
  // Writes a colour and keeps the colour written as the current one.
  void SetColour(const QColor &colour, bool fromMarkup);
  // Whether a font family is installed: IsFontInstalled, or else the system.
  bool FontInstalled(const QString &family) const;

  // The output steps of a renderer.
  virtual bool DetectsLinks() const = 0;
  // Characters as they stand, escaped for the output.
  virtual void WriteChars(QStringView text) = 0;
  virtual void WriteSmiley(QStringView code) = 0;
  // A web address between link marks.
  virtual void WriteLink(QStringView link) = 0;
  // Writes a colour (fromMarkup: chosen by the sender) and returns the colour
  // written.
  virtual QColor WriteColour(const QColor &colour, bool fromMarkup) = 0;
  virtual void WriteFace(const QString &face) = 0;
  virtual void WriteSizePoints(int points) = 0;
  // Bold, italic or underline ('b', 'i' or 'u') on or off.
  virtual void WriteStyle(char16_t style, bool on) = 0;

  // Whether a text inside a fade or alt section is written whole rather than a
  // colour for each character: a web address between link marks.
  virtual bool SectionKeepsWhole(QStringView text) const;
  // Length of the unit at i that takes one colour of a fade or alt section:
  // one character (two for a surrogate pair).
  virtual qsizetype StepLength(QStringView text, qsizetype i) const;
  // Where the name of a font tag's attribute stands in the tag from from on, or
  // -1: ASCII letters match either case, as in every tag of the markup.
  virtual qsizetype FindAttributeName(QStringView tag, QStringView name, qsizetype from) const;

private:
  void Process(const std::vector<TMarkupToken> &tokens);
  void ProcessTag(const QString &tag);
  std::size_t Fade(const std::vector<TMarkupToken> &tokens, std::size_t open);
  std::size_t Alternate(const std::vector<TMarkupToken> &tokens, std::size_t open);
  // A token inside a fade or alt section other than text: tags and escapes as
  // usual, fade and alt tags without effect.
  void SectionToken(const TMarkupToken &token);
  // One attribute of a font tag: name="value", the name preceded by a space.
  std::optional<QString> FontAttribute(QStringView tag, QStringView name) const;
  // Each unit but a space in the next colour of a fade or alt section; a smiley
  // takes one colour's place without using it.
  void WriteStepped(QStringView text, const std::function<QColor()> &nextColour);
  int CountNonSpace(QStringView text) const;
  void ApplyEscape(const QString &escape);
};
