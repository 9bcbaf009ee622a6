/*
 * Microphone loopback test: Start makes fresh capture and playback devices at kRate, and every
 * captured chunk is written straight to playback, with every third chunk's level raised through
 * OnLevel. Stop arms a one-shot timer that closes and drops both devices, raises level 0 and then
 * calls the stored done callback once. SetDevices restarts a running test on the new devices
 * unless a stop is pending.
 */
#include "voice/CMicCalibration.h"

#include "voice/CMarroVoiceClient.h"
#include "voice/UVoiceWire.h"

TMicCalibration::TMicCalibration(TClock &clock, TAudioDevices &devices, int capturePosition,
                                 int playbackPosition)
    : devices_(devices), capturePosition_(capturePosition), playbackPosition_(playbackPosition) {
  stop_ = clock.CreateOneShotTimer(kStopWaitMs, [this] {
    if (capture_)
      capture_->Close();
    if (playback_)
      playback_->Close();
    capture_.reset();
    playback_.reset();
    if (OnLevel)
      OnLevel(0);
    // done_ is taken out before the call, so it runs once and may itself call Start or Stop.
    if (auto done = std::exchange(done_, {}))
      done();
  });
}

TMicCalibration::~TMicCalibration() = default;

bool TMicCalibration::Start(int micBoost) {
  // A pending stop is called off, so the timer does not tear down the test being started.
  stop_->SetEnabled(false);
  micBoost_ = micBoost;
  chunks_ = 0;
  capture_ = devices_.CreateCapture(capturePosition_);
  playback_ = devices_.CreatePlayback(playbackPosition_);
  capture_->SetSilenceGate(kGateLevel, kGateHoldMs);
  capture_->SetGain(micBoost_ / double(kMicUnityVolume));
  capture_->OnChunk = [this](const QByteArray &chunk, int rms) {
    playback_->Write(chunk);
    if (++chunks_ % 3 == 0 && OnLevel)
      OnLevel(VoiceLevelNumber(VoiceLogLevel(rms)));
  };
  // Only the microphone's result counts; both devices are dropped when it fails.
  playback_->Open(kRate);
  if (!capture_->Open(kRate)) {
    capture_.reset();
    playback_.reset();
    return false;
  }
  return true;
}

void TMicCalibration::Stop(std::function<void()> done) {
  // A second Stop before the timer fires replaces the first callback and pushes the stop back, so
  // only the last done runs.
  done_ = std::move(done);
  stop_->Restart();
}

void TMicCalibration::SetMicBoost(int micBoost) {
  micBoost_ = micBoost;
  // The gain is boost / 200, e.g. 300 gives 1.5.
  if (capture_)
    capture_->SetGain(micBoost_ / double(kMicUnityVolume));
}

bool TMicCalibration::SetDevices(int capturePosition, int playbackPosition) {
  if (capturePosition == capturePosition_ && playbackPosition == playbackPosition_)
    return true;
  capturePosition_ = capturePosition;
  playbackPosition_ = playbackPosition;
  // While stopped or stopping, the positions are only stored for the next Start.
  if (!Playing() || stop_->Enabled())
    return true;
  // Start makes both devices again on the new positions and its result is returned.
  return Start(micBoost_);
}
