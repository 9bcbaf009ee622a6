/*
 * Creates the capture and playback devices on first use and keeps them for the life of the call.
 * The open methods apply the stored gain and the rate before opening. The volume setters store a
 * gain and pass it on when the device already exists. Capture chunks reach OnChunk through a
 * lambda set when the device is created.
 */
#include "conversations/CCallAudio.h"

TCallAudioDevices::TCallAudioDevices(TAudioDevices &devices, int inputPosition, int outputPosition)
    : devices_(devices), inputPosition_(inputPosition), outputPosition_(outputPosition) {}

TCallAudioDevices::~TCallAudioDevices() {
  if (capture_) {
    // OnChunk is cleared before Close, so a chunk that arrives during closing does not call into
    // an object that is being destroyed.
    capture_->OnChunk = nullptr;
    capture_->Close();
  }
  if (playback_)
    playback_->Close();
}

TAudioCapture &TCallAudioDevices::Capture() {
  if (!capture_) {
    capture_ = devices_.CreateCapture(inputPosition_);
    capture_->SetSilenceGate(kGateLevel, kGateHoldMs);
    capture_->OnChunk = [this](const QByteArray &chunk, int level) {
      if (OnChunk)
        OnChunk(chunk, level);
    };
  }
  return *capture_;
}

TAudioPlayback &TCallAudioDevices::Playback() {
  if (!playback_)
    playback_ = devices_.CreatePlayback(outputPosition_);
  return *playback_;
}

void TCallAudioDevices::OpenPlayback(int rate) {
  TAudioPlayback &p = Playback();
  p.SetGain(speakerGain_);
  // The rate is set even on an open device, so a new rate takes effect without reopening it.
  p.SetSampleRate(rate);
  if (!p.IsOpen())
    p.Open(rate);
}

void TCallAudioDevices::SetPlaybackRate(int rate) {
  Playback().SetSampleRate(rate);
}

void TCallAudioDevices::Play(const QByteArray &pcm) {
  Playback().Write(pcm);
}

void TCallAudioDevices::ClosePlayback() {
  if (playback_)
    playback_->Close();
}

void TCallAudioDevices::OpenCapture(int rate) {
  TAudioCapture &c = Capture();
  c.SetGain(micGain_);
  c.SetSampleRate(rate);
  if (!c.IsOpen())
    c.Open(rate);
}

void TCallAudioDevices::SetCaptureRate(int rate) {
  Capture().SetSampleRate(rate);
}

void TCallAudioDevices::CloseCapture() {
  if (capture_)
    capture_->Close();
}

void TCallAudioDevices::SetPlaybackVolume(int volume) {
  // Example: a speaker volume of 250 gives gain 1.0 and 500 gives 2.0. For the microphone, 500
  // gives 1.0 and 250 gives 0.5.
  speakerGain_ = volume / double(kSpeakerUnity);
  if (playback_)
    playback_->SetGain(speakerGain_);
}

void TCallAudioDevices::SetCaptureVolume(int volume) {
  micGain_ = volume / double(kMicUnity);
  if (capture_)
    capture_->SetGain(micGain_);
}
