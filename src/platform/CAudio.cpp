/*
 * Captures and plays mono 16-bit PCM, with samples read and written low byte first, through Qt
 * Multimedia. On capture, the device's readyRead hands bytes to Deliver, which cuts them into
 * chunks of kAudioChunkMs, applies gain, measures the level, applies the silence gate and passes
 * each kept chunk to OnChunk. On playback, Write applies gain and Play queues the bytes up to
 * kPlaybackQueueMs, and a 10 ms timer pumps them into the sink as it makes room.
 * SystemAudioDevices gives one shared factory that lists device names and creates capture or
 * playback for a position in that list.
 */
#include "platform/CAudio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>

int ClampAudioRate(int sampleRate) {
  return std::clamp(sampleRate, kMinAudioRate, kMaxAudioRate);
}

// Samples per chunk times two bytes, dividing before doubling so the result is even: at 11025 Hz
// with a 20 ms chunk, 11025 * 20 / 1000 is 220, giving 440 bytes.
int AudioChunkBytes(int sampleRate) {
  return ClampAudioRate(sampleRate) * kAudioChunkMs / 1000 * 2;
}

namespace {

// Low byte first, read as signed: the bytes FF 7F give 32767 and 00 80 give -32768.
qint16 SampleAt(QByteArrayView pcm, qsizetype i) {
  const auto lo = static_cast<std::uint8_t>(pcm[2 * i]);
  const auto hi = static_cast<std::uint8_t>(pcm[2 * i + 1]);
  return static_cast<qint16>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

} // namespace

// An odd last byte is ignored and no samples give 0. The cap keeps a full-scale -32768 signal,
// whose root mean square is 32768, inside the 16-bit range.
int SampleRms(QByteArrayView pcm) {
  const qsizetype samples = pcm.size() / 2;
  if (samples == 0)
    return 0;
  double sum = 0;
  for (qsizetype i = 0; i < samples; ++i) {
    const double s = SampleAt(pcm, i);
    sum += s * s;
  }
  return std::min(32767, static_cast<int>(std::lround(std::sqrt(sum / samples))));
}

// The copy is cut to whole samples even at gain 1, and scaled samples are clamped, so 20000 at
// gain 2 becomes 32767.
QByteArray ApplyGain(QByteArrayView pcm, double gain) {
  QByteArray out(pcm.data(), pcm.size() & ~qsizetype(1));
  if (gain == 1.0)
    return out;
  for (qsizetype i = 0; i < out.size() / 2; ++i) {
    const long v = std::lround(SampleAt(pcm, i) * gain);
    const auto s = static_cast<std::uint16_t>(static_cast<qint16>(std::clamp(v, -32768L, 32767L)));
    out[2 * i] = static_cast<char>(s & 0xFF);
    out[2 * i + 1] = static_cast<char>(s >> 8);
  }
  return out;
}

// Opening again closes first and resets the buffered bytes, the gate and the level, so nothing
// from the last stream carries over. A failed device leaves the capture closed.
bool TAudioCapture::Open(int sampleRate) {
  Close();
  rate_ = ClampAudioRate(sampleRate);
  partial_.clear();
  sinceHeardMs_ = 0;
  heardAny_ = false;
  level_ = 0;
  open_ = OpenDevice(rate_);
  return open_;
}

void TAudioCapture::Close() {
  if (!open_)
    return;
  open_ = false;
  CloseDevice();
  partial_.clear();
  level_ = 0;
}

// While closed, the rate is only stored; while open, a change reopens the device, which drops any
// partly filled chunk.
void TAudioCapture::SetSampleRate(int sampleRate) {
  const int rate = ClampAudioRate(sampleRate);
  if (open_ && rate != rate_)
    Open(rate);
  else
    rate_ = rate;
}

// A threshold of 0 turns the gate off, since the gate check needs it above 0.
void TAudioCapture::SetSilenceGate(int threshold, int holdMs) {
  gateThreshold_ = std::max(0, threshold);
  gateHoldMs_ = std::max(0, holdMs);
}

// Bytes that do not fill a chunk wait in partial_ for the next delivery; consumed bytes are
// removed once, after the loop.
void TAudioCapture::Deliver(QByteArrayView pcm) {
  if (!open_)
    return;
  partial_.append(pcm.data(), pcm.size());
  const int chunkBytes = AudioChunkBytes(rate_);
  qsizetype taken = 0;
  // A handler may close or reopen the device; stop cutting when it does.
  const int rate = rate_;
  while (open_ && rate_ == rate && partial_.size() - taken >= chunkBytes) {
    QByteArray chunk = ApplyGain(QByteArrayView(partial_).sliced(taken, chunkBytes), gain_);
    taken += chunkBytes;
    level_ = SampleRms(chunk);
    // The hold runs from the last chunk that reached the threshold, so the
    // gate closes after a pause even though the held chunks went out.
    if (heardAny_)
      sinceHeardMs_ += kAudioChunkMs;
    const bool loud = level_ >= gateThreshold_;
    if (loud) {
      heardAny_ = true;
      sinceHeardMs_ = 0;
    }
    // A quiet chunk is dropped only while the gate is on and either nothing loud has come yet or
    // more than the hold has passed. With a 200 ms hold and 20 ms chunks, the ten quiet chunks
    // after a loud one still go out and the eleventh does not. The level is updated either way.
    if (gateThreshold_ > 0 && !loud && !(heardAny_ && sinceHeardMs_ <= gateHoldMs_))
      continue;
    // The handler is called through a copy, so a handler that replaces OnChunk does not destroy
    // the function still running.
    if (auto handler = OnChunk)
      handler(chunk, level_);
  }
  // After a close or reopen, Close or Open has already cleared the buffer, so it is left alone.
  if (open_ && rate_ == rate)
    partial_.remove(0, taken);
}

bool TAudioPlayback::Open(int sampleRate) {
  Close();
  rate_ = ClampAudioRate(sampleRate);
  open_ = OpenDevice(rate_);
  return open_;
}

void TAudioPlayback::Close() {
  if (!open_)
    return;
  open_ = false;
  CloseDevice();
}

// An unchanged rate does nothing, whether open or closed.
void TAudioPlayback::SetSampleRate(int sampleRate) {
  const int rate = ClampAudioRate(sampleRate);
  if (rate == rate_)
    return;
  if (open_)
    Open(rate);
  else
    rate_ = rate;
}

void TAudioPlayback::Write(QByteArrayView pcm) {
  if (!open_ || pcm.size() < 2)
    return;
  Play(ApplyGain(pcm, gain_));
}

namespace {

QAudioFormat PcmFormat(int sampleRate) {
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

// A position outside the list, such as -1, picks the system default device.
QAudioDevice PickDevice(const QList<QAudioDevice> &devices, const QAudioDevice &fallback,
                        int position) {
  if (position >= 0 && position < devices.size())
    return devices[position];
  return fallback;
}

class TQtCapture : public TAudioCapture {
public:
  explicit TQtCapture(QAudioDevice device) : device_(std::move(device)) {}
  // Closing here, while the object is still a TQtCapture, lets Close reach this class's
  // CloseDevice.
  ~TQtCapture() override { Close(); }

protected:
  bool OpenDevice(int sampleRate) override {
    if (device_.isNull())
      return false;
    source_ = std::make_unique<QAudioSource>(device_, PcmFormat(sampleRate));
    // A few chunks of buffer keep the delay from mouth to chunk small.
    source_->setBufferSize(AudioChunkBytes(sampleRate) * 4);
    QIODevice *io = source_->start();
    if (!io || source_->error() != QAudio::NoError) {
      source_.reset();
      return false;
    }
    // The connection is kept so CloseDevice can cut it before the source goes; the guarded pointer
    // skips a signal whose device is already gone.
    readyRead_ = QObject::connect(io, &QIODevice::readyRead, [this, io = QPointer<QIODevice>(io)] {
      if (io)
        Deliver(io->readAll());
    });
    return true;
  }

  void CloseDevice() override {
    QObject::disconnect(readyRead_);
    if (source_) {
      source_->stop();
      source_.reset();
    }
  }

private:
  QAudioDevice device_;
  std::unique_ptr<QAudioSource> source_;
  QMetaObject::Connection readyRead_;
};

class TQtPlayback : public TAudioPlayback {
public:
  explicit TQtPlayback(QAudioDevice device) : device_(std::move(device)) {
    pump_.setInterval(10);
    QObject::connect(&pump_, &QTimer::timeout, [this] { Pump(); });
  }
  ~TQtPlayback() override { Close(); }

  qsizetype Queued() const override { return pending_.size(); }

protected:
  bool OpenDevice(int sampleRate) override {
    if (device_.isNull())
      return false;
    // This class keeps its own copy of the rate for the queue bound in Play.
    rate_ = sampleRate;
    sink_ = std::make_unique<QAudioSink>(device_, PcmFormat(sampleRate));
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError) {
      sink_.reset();
      io_ = nullptr;
      return false;
    }
    return true;
  }

  void CloseDevice() override {
    pump_.stop();
    pending_.clear();
    if (sink_) {
      sink_->stop();
      sink_.reset();
    }
    io_ = nullptr;
  }

  // The oldest bytes beyond the bound are dropped in an even count, so samples stay whole: at 8000
  // Hz with a 500 ms bound, about 8000 bytes wait at most.
  void Play(QByteArray pcm) override {
    pending_.append(pcm);
    const qsizetype bound = qsizetype(rate_) * 2 * kPlaybackQueueMs / 1000;
    if (pending_.size() > bound)
      pending_.remove(0, (pending_.size() - bound) & ~qsizetype(1));
    Pump();
  }

private:
  // Hands the device what it can take now; the rest waits for the next pump.
  void Pump() {
    if (!sink_ || !io_) {
      pump_.stop();
      return;
    }
    // Only an even count no larger than the device's free space is written, and only what the
    // device took is removed.
    const qsizetype room = std::min<qsizetype>(sink_->bytesFree(), pending_.size()) & ~qsizetype(1);
    if (room > 0) {
      const qint64 written = io_->write(pending_.constData(), room);
      if (written > 0)
        pending_.remove(0, written);
    }
    if (pending_.isEmpty())
      pump_.stop();
    else if (!pump_.isActive())
      pump_.start();
  }

  QAudioDevice device_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice *io_ = nullptr;
  QByteArray pending_;
  QTimer pump_;
  int rate_ = 8000;
};

class TQtAudioDevices : public TAudioDevices {
public:
  QStringList InputNames() const override { return Names(QMediaDevices::audioInputs()); }
  QStringList OutputNames() const override { return Names(QMediaDevices::audioOutputs()); }
  std::unique_ptr<TAudioCapture> CreateCapture(int position) override {
    return std::make_unique<TQtCapture>(
        PickDevice(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), position));
  }
  std::unique_ptr<TAudioPlayback> CreatePlayback(int position) override {
    return std::make_unique<TQtPlayback>(
        PickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), position));
  }

private:
  static QStringList Names(const QList<QAudioDevice> &devices) {
    QStringList names;
    for (const QAudioDevice &device : devices)
      names.append(device.description());
    return names;
  }
};

} // namespace

// Created on first use and shared by every caller.
TAudioDevices &SystemAudioDevices() {
  static TQtAudioDevices devices;
  return devices;
}
