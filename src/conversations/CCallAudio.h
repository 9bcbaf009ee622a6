#pragma once
// The audio devices of a direct call over the platform's capture and
// playback: capture at the call's rate behind a silence gate (a chunk goes out
// when its level reaches 300, or within 100 ms after one that did), playback at
// the rate the partner's packets name. The call's volumes are gains: the
// messenger's default speaker volume 250 and microphone volume 500 leave the
// samples as they are.

#include "conversations/CDirectCall.h"
#include "platform/CAudio.h"

#include <memory>

class TCallAudioDevices : public TCallAudio {
public:
  static constexpr int kGateLevel = 300;
  static constexpr int kGateHoldMs = 100;
  static constexpr int kSpeakerUnity = 250;
  static constexpr int kMicUnity = 500;

  // The devices at these positions of the device lists (-1: the default).
  explicit TCallAudioDevices(TAudioDevices &devices, int inputPosition = -1,
                             int outputPosition = -1);
  ~TCallAudioDevices() override;

  void OpenPlayback(int rate) override;
  void SetPlaybackRate(int rate) override;
  void Play(const QByteArray &pcm) override;
  void ClosePlayback() override;
  void OpenCapture(int rate) override;
  void SetCaptureRate(int rate) override;
  void CloseCapture() override;
  void SetPlaybackVolume(int volume) override;
  void SetCaptureVolume(int volume) override;

private:
  // Made once and kept: a device may be closed from inside its own chunk.
  TAudioCapture &Capture();
  TAudioPlayback &Playback();

  TAudioDevices &devices_;
  int inputPosition_, outputPosition_;
  std::unique_ptr<TAudioCapture> capture_;
  std::unique_ptr<TAudioPlayback> playback_;
  double speakerGain_ = 1.0, micGain_ = 1.0;
};
