/*
 * Maps TRoomLook to the "Shadow" and "Display" keys of an ini already opened by its owner; on
 * reading, each missing or unparsable key keeps the field's current value.
 */
#include "settings/CRoomLook.h"

#include "common/CIniFile.h"
#include "common/UColour.h"
#include "settings/UDisplayEffects.h"

namespace {
const QString kShadow = QStringLiteral("Shadow");
const QString kDisplay = QStringLiteral("Display");
} // namespace

void TRoomLook::Load(const TIniFile &ini) {
  shadow = ini.ReadBool(kShadow, QStringLiteral("Enabled"), shadow);
  shadowType = ShadowKind(ini.ReadString(kShadow, QStringLiteral("Type"), shadowType));
  // Only a present key is converted, so a missing colour keeps the current one.
  if (ini.ValueExists(kShadow, QStringLiteral("Colour")))
    shadowColour = TextToColour(ini.ReadString(kShadow, QStringLiteral("Colour"), QString()));
  bool ok = false;
  const double zoom =
      ini.ReadString(kDisplay, QStringLiteral("ZoomFactor"), QString()).toDouble(&ok);
  // A number is passed through its zoom level and back, so the stored factor becomes one that
  // ZoomFactorOfLevel produces.
  if (ok)
    zoomFactor = ZoomFactorOfLevel(ZoomLevelOfFactor(zoom));
}

void TRoomLook::Save(TIniFile &ini) const {
  ini.WriteBool(kShadow, QStringLiteral("Enabled"), shadow);
  ini.WriteString(kShadow, QStringLiteral("Type"), shadowType);
  ini.WriteString(kShadow, QStringLiteral("Colour"), ColourToText(shadowColour));
  ini.WriteString(kDisplay, QStringLiteral("ZoomFactor"), QString::number(zoomFactor, 'f', 1));
}
