#pragma once
// TBriskRC: renders chat markup into the rich-text format (RTF) of a TBriskEdit
// and appends it there. It walks the markup as the HTML renderer does (tokens,
// links, fades, alternating colours, tattoo fonts, size limits); the output is
// RTF: a font table, a colour table and a body of control words. Smiley codes
// take the catalogue's rich-text form, which is empty in this program, so a
// recognised code leaves nothing behind.

#include "markup/CMarkupWalker.h"

#include <QColor>
#include <QString>
#include <functional>

class TBriskEdit;

class TBriskRC : public TMarkupWalker {
public:
  // Renders one markup text to an RTF document, appends it to BriskEdit (when
  // set) and returns it. With paragraphEnd the document ends its paragraph.
  QString Render(const QString &text, const TRenderSwitches &switches, bool paragraphEnd,
                 int minSize = 7, int maxSize = 17);

  // Owner's settings (with DefaultFont, Smileys and IsFontInstalled).
  bool URLHighlight = true; // detect links and style them
  bool Indent = true;
  TBriskEdit *BriskEdit = nullptr;
  bool URLBold = false;
  bool URLItalic = false;
  bool URLUnderline = true;
  bool URLCol = true;
  QColor URLColor = QColor(0, 0, 0xFF);

  // The handler may change the character set number of a font (default "0").
  std::function<void(const QString &fontName, QString &charset)> OnGetCharset;
  // Raised for every link written.
  std::function<void(TBriskRC &sender, const QString &link)> OnURL;

private:
  struct TStyles {
    bool bold = false, italic = false, underline = false;
  };

  bool DetectsLinks() const override { return URLHighlight; }
  void WriteChars(QStringView text) override;
  void WriteSmiley(QStringView code) override;
  void WriteLink(QStringView link) override;
  QColor WriteColour(const QColor &colour, bool fromMarkup) override;
  void WriteFace(const QString &face) override;
  void WriteSizePoints(int points) override;
  void WriteStyle(char16_t style, bool on) override;
  // Between link marks a section writes all text as it stands, a web address
  // or not.
  bool SectionKeepsWhole(QStringView text) const override;
  // A section gives each UTF-16 unit a colour of its own.
  qsizetype StepLength(QStringView text, qsizetype i) const override;
  // Attribute names match with Unicode case folding (a long s counts as "s").
  qsizetype FindAttributeName(QStringView tag, QStringView name, qsizetype from) const override;

  QString fonts_;   // font table entries
  QString colours_; // colour table entries
  QString body_;
  int fontCount_ = 0;
  int colourCount_ = 0;
  QString selection_; // the font and colour selection written last
  TStyles styles_;
};
