#pragma once
// TMicCalibration: the microphone test behind the calibration wizard. While
// playing back it captures at 8000 samples per second through the silence
// gate (level 300, held 100 ms), plays every chunk straight back, and reports
// the level of every third chunk on the voice level scale. Mic Boost is the
// capture volume (200 leaves the samples as they are).

#include "platform/CAudio.h"
#include "platform/CClock.h"

#include <functional>
#include <memory>

class TMicCalibration {
public:
  static constexpr int kRate = 8000;
  static constexpr int kGateLevel = 300;
  static constexpr int kGateHoldMs = 100;
  static constexpr int kStopWaitMs = 400;

  TMicCalibration(TClock &clock, TAudioDevices &devices, int capturePosition = -1,
                  int playbackPosition = -1);
  ~TMicCalibration();

  // Opens both devices; false when the microphone would not open.
  bool Start(int micBoost);
  // Waits 400 ms (events keep running), closes both devices, reports level 0
  // and then calls done.
  void Stop(std::function<void()> done = {});
  bool Playing() const { return capture_ && capture_->IsOpen(); }
  void SetMicBoost(int micBoost);
  // Devices by position (-1: the default); a test that plays back moves to
  // them at once. False when the new microphone would not open (playing back
  // then stops).
  bool SetDevices(int capturePosition, int playbackPosition);
  int CapturePosition() const { return capturePosition_; }
  int PlaybackPosition() const { return playbackPosition_; }
  int MicBoost() const { return micBoost_; }

  // The level number (1..99) of every third chunk, and 0 when stopped.
  std::function<void(int level)> OnLevel;

private:
  TAudioDevices &devices_;
  int capturePosition_, playbackPosition_;
  int micBoost_ = 200;
  int chunks_ = 0;
  std::unique_ptr<TAudioCapture> capture_;
  std::unique_ptr<TAudioPlayback> playback_;
  std::unique_ptr<TTimer> stop_;
  std::function<void()> done_;
};
