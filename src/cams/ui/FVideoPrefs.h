#pragma once
// The "Video" page of the preferences window: the video device list
// (cbVideoDevice, the camera's sources in order, the test pattern last) and
// a button that reads the list again. The choice is written to
// "Preferences.ini" at once, with its position and description.

#include "cams/UVideoDevice.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;
class TfrmPrefs;
class TRoomCams;

class TVideoPrefsPage : public QWidget {
public:
  // devices: the current device list of the camera.
  TVideoPrefsPage(std::function<QStringList()> devices, const QString &programFolder,
                  QWidget *parent = nullptr);

  // The listed devices and the 1-based number of the chosen one, -1 for none
  // (the list is read first when the page has not been shown yet).
  QStringList Devices();
  int ChosenDevice();
  // Reads the device list again, keeping the choice where it is still listed.
  void Refresh();

  QComboBox *cbVideoDevice = nullptr;
  QPushButton *btnRefreshVideoDevices = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::function<QStringList()> devices_;
  QString folder_;
  TVideoDeviceChoice choice_;
  bool filling_ = false;
  bool listed_ = false;
};

// Adds the video page to the preferences window; the room's video takes its
// device list and choice from it and opens the window at it when a broadcast
// has no device.
TVideoPrefsPage *AddVideoPage(TfrmPrefs &prefs, TRoomCams &cams, const QString &programFolder);
