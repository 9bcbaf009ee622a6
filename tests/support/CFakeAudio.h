#pragma once
// Audio devices for tests. A fake capture device plays a given PCM signal into
// the program on the clock, one 20 ms chunk per 20 ms (all that are due when
// the clock ticks late), through the same chunk,
// gain, level and gate code as the real device; after the signal it captures
// silence. A fake playback device records every block it is given (after the
// gain) with the rate and the time.

#include "platform/CAudio.h"
#include "platform/CClock.h"

#include <QList>

#include <cstdint>
#include <memory>

class TFakeAudioDevices;

class TFakeAudioCapture : public TAudioCapture {
public:
  TFakeAudioCapture(TClock &clock, TFakeAudioDevices *owner, int position);
  ~TFakeAudioCapture() override;

  // The samples captured from the next open on (or from now, when open).
  void SetSignal(QByteArray pcm);
  // Captures the samples as one burst from the device, at once.
  void Feed(QByteArrayView pcm) { Deliver(pcm); }

  int position;
  bool failOpen = false;
  QList<int> openedRates;
  // When the device last opened: the first sample of the signal was heard then.
  std::int64_t openedAt = 0;

protected:
  bool OpenDevice(int sampleRate) override;
  void CloseDevice() override;

private:
  friend class TFakeAudioDevices;
  TClock &clock_;
  std::int64_t delivered_ = 0;
  TFakeAudioDevices *owner_;
  QByteArray signal_;
  qsizetype at_ = 0;
  std::unique_ptr<TTimer> tick_;
};

class TFakeAudioPlayback : public TAudioPlayback {
public:
  struct TBlock {
    QByteArray pcm;
    int rate;
    std::int64_t tick;
  };

  TFakeAudioPlayback(TClock &clock, TFakeAudioDevices *owner, int position);
  ~TFakeAudioPlayback() override;

  // Every sample played since the device was made, joined.
  QByteArray Played() const;

  int position;
  bool failOpen = false;
  QList<int> openedRates;
  QList<TBlock> blocks;

protected:
  bool OpenDevice(int sampleRate) override;
  void CloseDevice() override {}
  void Play(QByteArray pcm) override;

private:
  friend class TFakeAudioDevices;
  TClock &clock_;
  TFakeAudioDevices *owner_;
};

class TFakeAudioDevices : public TAudioDevices {
public:
  explicit TFakeAudioDevices(TClock &clock) : clock_(clock) {}
  ~TFakeAudioDevices() override;

  QStringList InputNames() const override { return inputNames; }
  QStringList OutputNames() const override { return outputNames; }
  std::unique_ptr<TAudioCapture> CreateCapture(int position) override;
  std::unique_ptr<TAudioPlayback> CreatePlayback(int position) override;

  // The devices made and not yet destroyed, oldest first; the last is the one
  // a client made most recently.
  TFakeAudioCapture *LastCapture() const { return captures.isEmpty() ? nullptr : captures.last(); }
  TFakeAudioPlayback *LastPlayback() const {
    return playbacks.isEmpty() ? nullptr : playbacks.last();
  }

  QStringList inputNames{QStringLiteral("Fake Microphone")};
  QStringList outputNames{QStringLiteral("Fake Speakers")};
  // The signal each new capture device plays; failing opens for new devices.
  QByteArray signal;
  bool failCaptureOpen = false;
  bool failPlaybackOpen = false;
  QList<TFakeAudioCapture *> captures;
  QList<TFakeAudioPlayback *> playbacks;

private:
  TClock &clock_;
};

// Samples written out as PCM bytes (test signals).
QByteArray PcmSamples(std::initializer_list<int> samples);
// A square wave of the amplitude, period samples long, for the length.
QByteArray PcmSquare(int amplitude, int periodSamples, int samples);
