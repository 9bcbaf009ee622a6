/*
 * Turns stored display-effect settings into the values the interface uses: a canonical shadow
 * kind, the tattoo selector's character list and its padded grid, zoom levels and factors with
 * their labels, and a name picture's number and text colour. The functions do not call one
 * another, apart from TattooGrid copying the list that TattooCharacters builds once and keeps.
 */
#include "settings/UDisplayEffects.h"

#include "common/UText.h"

#include <cmath>

// Trims the stored text and compares it without regard to case, so " heavy " gives "Heavy". Empty
// or unknown text gives the first kind, "Standard".
QString ShadowKind(const QString &stored) {
  for (const QString &kind : ShadowKinds())
    if (stored.trimmed().compare(kind, Qt::CaseInsensitive) == 0)
      return kind;
  return ShadowKinds().first();
}

const QStringList &TattooCharacters() {
  // Built once, on the first call; later calls return the same list.
  static const QStringList characters = [] {
    QByteArray bytes("?");
    auto add = [&bytes](int from, int to) {
      for (int b = from; b <= to; ++b) {
        // 0xAD is never added, not even once.
        if (b == 0xAD)
          continue;
        bytes += char(b);
        if (b == 0x35 || b == 0x4F || b == 0x69 || b == 0x83 || b == 0x9D || b == 0xB7 ||
            b == 0xD1 || b == 0xEB)
          bytes += char(b);
      }
    };
    add(0x23, 0x7E);
    add(0x80, 0x9F);
    add(0xA1, 0xFF);
    QStringList list;
    for (const char b : bytes)
      list << FromWire(QByteArrayView(&b, 1));
    return list;
  }();
  return characters;
}

QStringList TattooGrid() {
  QStringList grid = TattooCharacters();
  const qsizetype count = grid.size();
  // Starts copying at the third entry from the end. With 227 entries and a 230-cell grid, it
  // appends entries 224, 225 and 226 and stops.
  for (qsizetype i = count - 3; grid.size() < kTattooColumns * kTattooRows; ++i)
    grid << grid[i];
  return grid;
}

int ZoomLevelOfFactor(double factor) {
  // One decimal, then the point is removed: 1.5 gives "15", which is 15. A factor of 3.0 gives 30,
  // which is clamped to 20. Text that toInt cannot read gives 0.
  const QString text = QString::number(factor, 'f', 1).remove(u'.');
  bool ok = false;
  const int level = text.toInt(&ok);
  return ok ? qBound(kMinZoomLevel, level, kMaxZoomLevel) : 0;
}

double ZoomFactorOfLevel(int level) {
  return level / 10.0;
}

QString ZoomPercentText(int level) {
  if (level == 0)
    return QStringLiteral("100%");
  // Level 10 gives "200%", and level -3 gives "-60%".
  return QString::number(level > 0 ? level * 10 + 100 : level * 20) + u'%';
}

double ViewZoomOfFactor(double factor) {
  // Factor 0.5 gives 1.5. Factor -0.5 gives 0.625. Factor -1.0 gives 0.25, and anything lower is
  // held at 0.25.
  return factor >= 0 ? 1.0 + factor : std::max(0.25, 1.0 + 0.75 * factor);
}

std::optional<int> NamePictureNumber(const QString &stored) {
  bool ok = false;
  // " 7 " gives 7. "None" fails toInt and gives nothing, as do 0 and 25.
  const int number = stored.trimmed().toInt(&ok);
  if (!ok || number < 1 || number > kNamePictureCount)
    return std::nullopt;
  return number;
}

QString NameBackgroundColour(int picture) {
  // These pictures get dark grey text and picture 13 gets light blue. Every other number,
  // including ones out of range, gets white.
  switch (picture) {
  case 7:
  case 8:
  case 10:
  case 11:
  case 12:
  case 14:
  case 15:
  case 16:
  case 17:
  case 18:
  case 20:
    return QStringLiteral("#404040");
  case 13:
    return QStringLiteral("#81B9FF");
  default:
    return QStringLiteral("#FFFFFF");
  }
}
