/*
 * Decides whether the program already runs on dark colours and, if not, installs its own dark
 * palette on the Fusion style. PaletteIsDark reads the palette the application has now, so once
 * UseDarkColours has run it reports true either way.
 */
#include "UDesktopColours.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

bool PaletteIsDark() {
  // Lightness runs from 0 to 255, and below the midpoint counts as dark. The window colour given
  // below, (45, 45, 48), has lightness (48 + 45) / 2, about 46.
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void UseDarkColours() {
  if (PaletteIsDark())
    return; // the platform theme is dark already
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette dark;
  const QColor window(45, 45, 48);
  const QColor base(30, 30, 32);
  const QColor text(230, 230, 230);
  const QColor disabled(130, 130, 130);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::ToolTipBase, base);
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::PlaceholderText, disabled);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, QColor(255, 90, 90));
  dark.setColor(QPalette::Link, QColor(110, 170, 255));
  dark.setColor(QPalette::LinkVisited, QColor(180, 140, 255));
  dark.setColor(QPalette::Highlight, QColor(60, 110, 190));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  // setColor without a group has set every group above. This step must come after those calls: it
  // greys only the Disabled text, and Active and Inactive keep the light text.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, disabled);
  QApplication::setPalette(dark);
}
