#pragma once
// TfrmAudioCalibration: the "Audio Calibration Wizard". The two device lists
// ("Default" first, then the system's devices) choose the microphone and the
// speakers for voice; "Play Back" plays the microphone straight back through
// the speakers while the level bar shows how loud it is and "Mic Boost" sets
// the capture volume; "Save Settings and Close" hands Mic Boost to the room's
// microphone slider.

#include "platform/CAudio.h"
#include "platform/CClock.h"
#include "voice/CMicCalibration.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TVoiceLevelBar;

class TfrmAudioCalibration : public QDialog {
  Q_OBJECT
public:
  TfrmAudioCalibration(TClock &clock, TAudioDevices &devices, int capturePosition,
                       int playbackPosition, int micBoost, QWidget *parent = nullptr);
  ~TfrmAudioCalibration() override;

  // Whether saving is possible (a room window is open); unset: yes.
  std::function<bool()> CanSave;
  // Saved with this Mic Boost.
  std::function<void(int micBoost)> OnSaved;
  // A device was chosen: the positions in the device lists (-1: the default).
  std::function<void(int capturePosition, int playbackPosition)> OnDevicesChosen;

  QComboBox *cbInputDevice = nullptr;
  QComboBox *cbOutputDevice = nullptr;
  QCheckBox *cbPlayBack = nullptr;
  QSlider *tbMicBoost = nullptr;
  TVoiceLevelBar *pbLevel = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnSave = nullptr;
  QLabel *lblWait = nullptr;
  TMicCalibration &Calibration() { return calibration_; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  // Stops playing back (400 ms with "Please Wait" shown), then runs next.
  void StopThen(std::function<void()> next);
  void Finish(bool save);
  void DeviceChosen();

  TMicCalibration calibration_;
  QString waitText_;
  bool finishing_ = false;
  bool closing_ = false;
};
