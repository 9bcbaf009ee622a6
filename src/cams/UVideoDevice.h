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
// there.
int FindVideoDevice(const TVideoDeviceChoice &choice, const QStringList &devices);
