#pragma once
// Small rules of the user's display effects: the shadow kinds, the tattoo
// characters and their grid, the zoom level of a view and the name pictures.

#include <QString>
#include <QStringList>

#include <optional>

// Shadow kinds as stored: "Standard", "Letterpress", "Heavy". Reading ignores
// letter case and takes "Standard" for anything else.
QString ShadowKind(const QString &stored);
inline const QStringList &ShadowKinds() {
  static const QStringList kinds{QStringLiteral("Standard"), QStringLiteral("Letterpress"),
                                 QStringLiteral("Heavy")};
  return kinds;
}

// The characters a tattoo may be, in order: "?", then the code page's bytes
// 0x23 to 0x7E, 0x80 to 0x9F and 0xA1 to 0xFF without the soft hyphen 0xAD;
// eight of them (0x35, 0x4F, 0x69, 0x83, 0x9D, 0xB7, 0xD1, 0xEB) twice in a
// row, as the grid has always shown them. 227 entries.
const QStringList &TattooCharacters();
// The selector's grid, 23 columns by 10 rows filled column by column: the 227
// characters, then the last three again. Index: column * 10 + row.
inline constexpr int kTattooColumns = 23;
inline constexpr int kTattooRows = 10;
QStringList TattooGrid();

// The zoom window's level (-10 to 20) and the factor a view is given
// (level / 10).
inline constexpr int kMinZoomLevel = -10;
inline constexpr int kMaxZoomLevel = 20;
// The level of a stored factor: written with one decimal and read without the
// point (1.5 gives 15, -0.3 gives -3), kept within the slider's range.
int ZoomLevelOfFactor(double factor);
double ZoomFactorOfLevel(int level);
// The text beside the slider: "100%" at 0, level * 10 + 100 above it,
// level * 20 below it.
QString ZoomPercentText(int level);
// The zoom a web view applies for a factor: 1 + factor when zooming in (2.0
// is three times the size); zooming out goes down to a quarter at -1.0.
double ViewZoomOfFactor(double factor);

// Name pictures: "None" or 1 to 24, the file "IDBackgrounds/<n>.gif".
inline constexpr int kNamePictureCount = 24;
// The picture number of a stored value, or nothing for "None" and values out
// of range.
std::optional<int> NamePictureNumber(const QString &stored);

// The name colour over name picture n (1..24).
QString NameBackgroundColour(int picture);
