/*
 * Loads and saves the background picture's path and its place flags in one INI section, and turns
 * them into the CSS background values for the room and conversation displays. Load and Save walk
 * the same table of keys and member pointers, so both handle the same seven flags in the same
 * order. BackgroundValues tries the seasonal picture first, then the user's picture, then the
 * plain value. It builds the picture value through PictureBackground, which escapes the path with
 * CssFileAddress and appends the place that Place gives.
 */
#include "settings/CBackgrounds.h"

#include "common/CIniFile.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const QString kSection = QStringLiteral("Settings");

struct TFlagKey {
  const char *key;
  bool TBackgroundSettings::*flag;
};
// Each entry pairs an INI key with the member it maps to, so a flag added here is both read by
// Load and written by Save.
constexpr TFlagKey kFlags[] = {
    {"HLeft", &TBackgroundSettings::hLeft},     {"HRight", &TBackgroundSettings::hRight},
    {"HCenter", &TBackgroundSettings::hCenter}, {"VTop", &TBackgroundSettings::vTop},
    {"VCenter", &TBackgroundSettings::vCenter}, {"VBottom", &TBackgroundSettings::vBottom},
    {"PM", &TBackgroundSettings::pm},
};

// Gives the CSS position words, each preceded by the separator, so the result can be appended
// straight after "fixed". If several flags are set, left wins over right over center, and top over
// bottom over center. Example: hRight and vCenter with " " give " right center"; no flags give an
// empty string, leaving the engine's default position.
QString Place(const TBackgroundSettings &s, const QString &separator) {
  const QString horizontal = s.hLeft     ? QStringLiteral("left")
                             : s.hRight  ? QStringLiteral("right")
                             : s.hCenter ? QStringLiteral("center")
                                         : QString();
  const QString vertical = s.vTop      ? QStringLiteral("top")
                           : s.vBottom ? QStringLiteral("bottom")
                           : s.vCenter ? QStringLiteral("center")
                                       : QString();
  QString place;
  for (const QString &word : {horizontal, vertical})
    if (!word.isEmpty())
      place += separator + word;
  return place;
}

} // namespace

// A missing file returns before anything is read, so every field keeps its value; each key read
// falls back on the field's current value.
void TBackgroundSettings::Load(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return;
  const TIniFile ini(fileName);
  image = ini.ReadString(kSection, QStringLiteral("Image"), image);
  for (const TFlagKey &f : kFlags)
    this->*f.flag = ini.ReadBool(kSection, QLatin1String(f.key), this->*f.flag);
}

bool TBackgroundSettings::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  ini.WriteString(kSection, QStringLiteral("Image"), image);
  for (const TFlagKey &f : kFlags)
    ini.WriteBool(kSection, QLatin1String(f.key), this->*f.flag);
  return ini.UpdateFile();
}

QString CssFileAddress(const QString &path) {
  // QUrl encodes blanks, "%" and the characters a URL cannot hold; the ones a
  // URL may hold but a CSS string or url() would end on are encoded here.
  QString address = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  // These codes are applied after the QUrl encoding, so the "%" they bring in is not encoded a
  // second time.
  const std::pair<char16_t, const char *> extra[] = {
      {u'\'', "%27"}, {u'"', "%22"}, {u'(', "%28"}, {u')', "%29"}, {u'\\', "%5C"}};
  for (const auto &[character, code] : extra)
    address.replace(character, QLatin1String(code));
  return address;
}

QString PictureBackground(const TBackgroundSettings &settings, bool cef) {
  const QString url =
      QStringLiteral("url('") + CssFileAddress(settings.image) + QStringLiteral("')");
  if (cef)
    return QStringLiteral("#f3f3f3 ") + url + QStringLiteral(" no-repeat fixed") +
           Place(settings, QStringLiteral(" "));
  return url + QStringLiteral(" no-repeat fixed") + Place(settings, QStringLiteral(" "));
}

TBackgroundValues BackgroundValues(const TBackgroundSettings &settings, bool cef,
                                   const QString &seasonalPicture) {
  // The seasonal picture replaces the user's picture on both displays, but only with CEF; with the
  // other engine the seasonal path is ignored.
  if (cef && !seasonalPicture.isEmpty()) {
    const QString seasonal = QStringLiteral("#f3f3f3 url('") + CssFileAddress(seasonalPicture) +
                             QStringLiteral("') no-repeat fixed right bottom");
    return {seasonal, seasonal};
  }
  const QString none = cef ? QStringLiteral("#F4F4F4") : QString();
  // A path that is set but is not a regular file, such as a missing file or a folder, falls back
  // to the no-picture value.
  if (settings.image.isEmpty() || !QFileInfo(settings.image).isFile())
    return {none, none};
  const QString picture = PictureBackground(settings, cef);
  // pm decides whether conversations also get the picture; if not, they get the same no-picture
  // value as a room without one.
  return {picture, settings.pm ? picture : none};
}
