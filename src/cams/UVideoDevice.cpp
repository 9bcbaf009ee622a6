/*
 * Reads and writes the chosen video device in the "VideoConfig" section of the preferences file,
 * which FindFileNoCase locates in the program folder, and matches a stored choice against a
 * current device list. Load and save each open the file again, and save returns whether the file
 * could be written. FindVideoDevice only compares its two arguments and touches no file.
 */
#include "cams/UVideoDevice.h"

#include "common/CIniFile.h"
#include "common/UFiles.h"
#include "platform/CCamera.h"

namespace {
const QString kPreferencesFile = QStringLiteral("Preferences.ini");
const QString kSection = QStringLiteral("VideoConfig");
const QString kPositionKey = QStringLiteral("VideoDevice");
const QString kDescriptionKey = QStringLiteral("VideoDeviceName");
} // namespace

TVideoDeviceChoice LoadVideoDevice(const QString &programFolder) {
  TIniFile ini(FindFileNoCase(programFolder, kPreferencesFile));
  TVideoDeviceChoice choice;
  choice.position = ini.ReadInteger(kSection, kPositionKey, -1);
  choice.description = ini.ReadString(kSection, kDescriptionKey, QString());
  return choice;
}

bool SaveVideoDevice(const QString &programFolder, const TVideoDeviceChoice &choice) {
  TIniFile ini(FindFileNoCase(programFolder, kPreferencesFile));
  ini.WriteInteger(kSection, kPositionKey, choice.position);
  ini.WriteString(kSection, kDescriptionKey, choice.description);
  return ini.UpdateFile();
}

// A stored description decides on its own: when that device is absent, the result is -1 even if
// the stored position would fit the list.
int FindVideoDevice(const TVideoDeviceChoice &choice, const QStringList &devices) {
  if (!choice.description.isEmpty())
    return int(devices.indexOf(choice.description));
  if (choice.position >= 0)
    return choice.position < devices.size() ? choice.position : -1;
  if (devices.size() == 1)
    return 0;
  // Example: nothing is stored and the list is {test pattern, "Cam A"}. The test pattern is at 0,
  // so 1 is returned.
  if (devices.size() == 2 && devices.contains(kTestPatternDevice))
    return devices.indexOf(kTestPatternDevice) == 0 ? 1 : 0;
  return -1;
}
