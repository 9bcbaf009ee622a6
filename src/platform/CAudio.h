#pragma once
// Audio in and out: 16-bit signed little-endian mono PCM at 4000 to 16000
// samples per second. The program captures and plays through Qt Multimedia;
// tests use the fakes of the test-support library, which run the same chunk,
// gain and gate code below on the virtual clock.
//
// Capture hands out fixed 20 ms chunks with their level, the root mean square
// of the chunk's samples on the 0..32767 scale. Volumes are gains applied to
// the samples with saturation; the desktop mixer is never touched. A device is
// picked by its position in the device list; -1 or a position not in the
// list is the default device.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <functional>
#include <memory>

inline constexpr int kMinAudioRate = 4000;
inline constexpr int kMaxAudioRate = 16000;
inline constexpr int kAudioChunkMs = 20;
// Playback keeps at most this much audio waiting for the device; beyond it the
// oldest audio is dropped, so a stalled device never holds more than this lag.
inline constexpr int kPlaybackQueueMs = 3000;

// The rate within 4000..16000.
int ClampAudioRate(int sampleRate);
// Bytes of one 20 ms chunk at the rate.
int AudioChunkBytes(int sampleRate);
// Root mean square of the samples (a trailing odd byte is ignored), 0..32767.
int SampleRms(QByteArrayView pcm);
// The samples multiplied by the gain, clipped to -32768..32767.
QByteArray ApplyGain(QByteArrayView pcm, double gain);

class TAudioCapture {
public:
  virtual ~TAudioCapture() = default;

  // Starts capturing at the rate (clamped to 4000..16000). False when the
  // device cannot be opened; capture then stays closed.
  bool Open(int sampleRate);
  void Close();
  bool IsOpen() const { return open_; }
  int SampleRate() const { return rate_; }
  // Sets the rate of the next Open; an open device reopens at once.
  void SetSampleRate(int sampleRate);
  // Gain on the captured samples (1.0 leaves them), before level and gate.
  void SetGain(double gain) { gain_ = gain < 0 ? 0 : gain; }
  double Gain() const { return gain_; }
  // Silence gate: a chunk is handed out only when its level reaches the
  // threshold or when it ends within holdMs after the last chunk that did. A
  // threshold of 0 (the default) hands out every chunk.
  void SetSilenceGate(int threshold, int holdMs);
  // The level of the last chunk captured, handed out or not (0 when closed).
  int Level() const { return level_; }

  // One 20 ms chunk and its level. Runs on the user-interface thread.
  std::function<void(const QByteArray &chunk, int level)> OnChunk;

protected:
  virtual bool OpenDevice(int sampleRate) = 0;
  virtual void CloseDevice() = 0;
  // The device's samples as they come, in any amount: cut into chunks, gained,
  // levelled, gated and handed out.
  void Deliver(QByteArrayView pcm);

private:
  bool open_ = false;
  int rate_ = 8000;
  double gain_ = 1.0;
  int gateThreshold_ = 0;
  int gateHoldMs_ = 0;
  int sinceHeardMs_ = 0;
  bool heardAny_ = false;
  int level_ = 0;
  QByteArray partial_;
};

class TAudioPlayback {
public:
  virtual ~TAudioPlayback() = default;

  // Opens the device at the rate (clamped). False when it cannot be opened.
  bool Open(int sampleRate);
  void Close();
  bool IsOpen() const { return open_; }
  int SampleRate() const { return rate_; }
  // A different rate reopens an open device; audio still waiting is dropped,
  // as it was meant for the old rate.
  void SetSampleRate(int sampleRate);
  // Gain on the samples played (1.0 leaves them; 0 is silence).
  void SetGain(double gain) { gain_ = gain < 0 ? 0 : gain; }
  double Gain() const { return gain_; }
  // Plays the samples after what was written before; dropped while closed.
  void Write(QByteArrayView pcm);
  // Bytes written but not yet taken by the device.
  virtual qsizetype Queued() const { return 0; }

protected:
  virtual bool OpenDevice(int sampleRate) = 0;
  virtual void CloseDevice() = 0;
  // Gained samples for the device.
  virtual void Play(QByteArray pcm) = 0;

private:
  bool open_ = false;
  int rate_ = 8000;
  double gain_ = 1.0;
};

class TAudioDevices {
public:
  virtual ~TAudioDevices() = default;
  virtual QStringList InputNames() const = 0;
  virtual QStringList OutputNames() const = 0;
  // Closed devices at the position in the lists above (-1: the default).
  virtual std::unique_ptr<TAudioCapture> CreateCapture(int position) = 0;
  virtual std::unique_ptr<TAudioPlayback> CreatePlayback(int position) = 0;
};

// The devices of Qt Multimedia (QMediaDevices, QAudioSource, QAudioSink).
TAudioDevices &SystemAudioDevices();
