#pragma once
// The chosen video device as "Preferences.ini" keeps it: its position in the
// device list and its description. The list may be in another order the next
// time (a camera plugged in or out), so the description finds the device
// again; the position serves only a file that has no description.

#include <QString>
#include <QStringList>

struct TVideoDeviceChoice {
  int position = -1; // 0-based, -1: none
  QString description;
};

TVideoDeviceChoice LoadVideoDevice(const QString &programFolder);
bool SaveVideoDevice(const QString &programFolder, const TVideoDeviceChoice &choice);

// The 0-based position of the chosen device in this list, -1 when it is not
// there. With nothing chosen, the only camera is the default: the one device
// of the list, or the one beside the synthetic test pattern; with two cameras
// or more the user chooses. A chosen device that is gone is not replaced by
// another: the user's cam never starts on a camera he did not pick.
int FindVideoDevice(const TVideoDeviceChoice &choice, const QStringList &devices);
