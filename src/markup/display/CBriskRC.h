#pragma once
// TBriskRC: renders chat markup into the rich-text format (RTF) of a TBriskEdit
// and appends it there. It follows the grammar and the switches of the HTML
// renderer (tokens, links, fades, alternating colours, tattoo fonts, size
// limits); the output is RTF: a font table, a colour table and a body of
// control words. Smiley codes take the catalogue's rich-text form, which is
// empty in this program, so a recognised code leaves nothing behind.

#include "markup/CQenAdvRC.h"
#include "markup/CSmileys.h"
#include "markup/UMarkup.h"

#include <QColor>
#include <QString>
#include <functional>
#include <vector>

class TBriskEdit;

class TBriskRC {
public:
  // Renders one markup text to an RTF document, appends it to BriskEdit (when
  // set) and returns it. With paragraphEnd the document ends its paragraph.
  QString Render(const QString &text, const TRenderSwitches &switches, bool paragraphEnd, int minSize = 7,
                 int maxSize = 17);

  bool URLHighlight = true; // detect links and style them
  bool Indent = true;
  TRenderFont DefaultFont;
  TBriskEdit *BriskEdit = nullptr;
  bool URLBold = false;
  bool URLItalic = false;
  bool URLUnderline = true;
  bool URLCol = true;
  QColor URLColor = QColor(0, 0, 0xFF);
  const TSmileys *Smileys = &SharedSmileys();
  // Whether a font family is installed; unset, the system's font database is asked.
  std::function<bool(const QString &family)> IsFontInstalled;

  // The handler may change the character set number of a font (default "0").
  std::function<void(const QString &fontName, QString &charset)> OnGetCharset;
  // Raised for every link written.
  std::function<void(TBriskRC &sender, const QString &link)> OnURL;

private:
  struct TStyles {
    bool bold = false, italic = false, underline = false;
  };

  void Process(const std::vector<TMarkupToken> &tokens);
  void ProcessTag(const QString &tag);
  std::size_t Fade(const std::vector<TMarkupToken> &tokens, std::size_t open);
  std::size_t Alternate(const std::vector<TMarkupToken> &tokens, std::size_t open);
  void SectionToken(const TMarkupToken &token);

  void WriteText(QStringView text, bool smileys);
  void WriteChars(QStringView text);
  void WriteLink(QStringView text);
  void WriteColour(const QColor &colour);
  void WriteFace(const QString &face);
  void WriteSize(const QString &sizeText);
  void WriteSizePoints(int points);
  void WriteStyle(char16_t style, bool on);
  void ApplyEscape(const QString &escape);
  bool FontInstalled(const QString &family);

  const TRenderSwitches *switches_ = nullptr;
  int minSize_ = 7;
  int maxSize_ = 17;
  QString fonts_;   // font table entries
  QString colours_; // colour table entries
  QString body_;
  int fontCount_ = 0;
  int colourCount_ = 0;
  QString selection_; // the font and colour selection written last
  QColor current_;
  TStyles styles_;
  bool linkMode_ = false;
  bool dropNextText_ = false;
};
