/*
 * Fakes the audio devices. Each capture device has a timer on the test clock that hands the
 * program every chunk of its signal due since it opened, padded with zeros once the signal runs
 * out. Each playback device stores every block it plays with its rate and tick. The device list
 * keeps plain pointers to the devices it made, and each device removes itself when destroyed. If
 * the list goes first, it clears their back pointers so no device reaches it later. PcmSamples and
 * PcmSquare build 16-bit little-endian test signals.
 */
#include "support/CFakeAudio.h"

TFakeAudioCapture::TFakeAudioCapture(TClock &clock, TFakeAudioDevices *owner, int position)
    : position(position), clock_(clock), owner_(owner) {
  // The number due counts from the last open: with 20 ms chunks, opened at tick 100 and firing at
  // 165, due is 3, so up to three chunks go out in one call. IsOpen is checked each round so a
  // close from inside Deliver stops the loop.
  tick_ = clock.CreateTimer(kAudioChunkMs, [this] {
    // Every chunk that is due by now, as a device that fills its buffer at
    // the true rate hands over what it has when the program comes late.
    const std::int64_t due = (clock_.TickCount() - openedAt) / kAudioChunkMs;
    const int bytes = AudioChunkBytes(SampleRate());
    while (delivered_ < due && IsOpen()) {
      ++delivered_;
      // Past the signal's end, mid returns fewer bytes or none, and the append below fills the
      // chunk with zeros, so capture goes on as silence.
      QByteArray chunk = signal_.mid(at_, bytes);
      at_ += chunk.size();
      chunk.append(QByteArray(bytes - chunk.size(), '\0'));
      Deliver(chunk);
    }
  });
}

TFakeAudioCapture::~TFakeAudioCapture() {
  Close();
  if (owner_)
    owner_->captures.removeOne(this);
}

void TFakeAudioCapture::SetSignal(QByteArray pcm) {
  signal_ = std::move(pcm);
  at_ = 0;
}

// Opening restarts the due count and the timer but not the read position. A reopened device goes
// on where its signal stopped; only SetSignal starts it from the beginning. A failed open records
// no rate.
bool TFakeAudioCapture::OpenDevice(int sampleRate) {
  if (failOpen)
    return false;
  openedRates.append(sampleRate);
  openedAt = clock_.TickCount();
  delivered_ = 0;
  tick_->Restart();
  return true;
}

void TFakeAudioCapture::CloseDevice() {
  tick_->SetEnabled(false);
}

TFakeAudioPlayback::TFakeAudioPlayback(TClock &clock, TFakeAudioDevices *owner, int position)
    : position(position), clock_(clock), owner_(owner) {}

TFakeAudioPlayback::~TFakeAudioPlayback() {
  Close();
  if (owner_)
    owner_->playbacks.removeOne(this);
}

QByteArray TFakeAudioPlayback::Played() const {
  QByteArray all;
  for (const TBlock &block : blocks)
    all.append(block.pcm);
  return all;
}

bool TFakeAudioPlayback::OpenDevice(int sampleRate) {
  if (failOpen)
    return false;
  openedRates.append(sampleRate);
  return true;
}

void TFakeAudioPlayback::Play(QByteArray pcm) {
  blocks.append({std::move(pcm), SampleRate(), clock_.TickCount()});
}

TFakeAudioDevices::~TFakeAudioDevices() {
  // Devices that outlive the list no longer report to it.
  for (TFakeAudioCapture *capture : std::as_const(captures))
    capture->owner_ = nullptr;
  for (TFakeAudioPlayback *playback : std::as_const(playbacks))
    playback->owner_ = nullptr;
}

// Each device copies failCaptureOpen and signal when made, so changing them afterwards affects
// only devices made later.
std::unique_ptr<TAudioCapture> TFakeAudioDevices::CreateCapture(int position) {
  auto capture = std::make_unique<TFakeAudioCapture>(clock_, this, position);
  capture->failOpen = failCaptureOpen;
  capture->SetSignal(signal);
  captures.append(capture.get());
  return capture;
}

std::unique_ptr<TAudioPlayback> TFakeAudioDevices::CreatePlayback(int position) {
  auto playback = std::make_unique<TFakeAudioPlayback>(clock_, this, position);
  playback->failOpen = failPlaybackOpen;
  playbacks.append(playback.get());
  return playback;
}

// Each value is cut to 16 bits and written low byte first; -2 becomes 0xFFFE, written FE then FF.
QByteArray PcmSamples(std::initializer_list<int> samples) {
  QByteArray pcm;
  for (int s : samples) {
    const auto v = static_cast<quint16>(static_cast<qint16>(s));
    pcm.append(static_cast<char>(v & 0xFF));
    pcm.append(static_cast<char>(v >> 8));
  }
  return pcm;
}

QByteArray PcmSquare(int amplitude, int periodSamples, int samples) {
  QByteArray pcm;
  for (int i = 0; i < samples; ++i) {
    // The first half of each period is positive: period 4 and amplitude 100 give 100, 100, -100,
    // -100. For an odd period 5, 5/2 is 2, so two samples are positive and three negative.
    const int s = (i % periodSamples) < periodSamples / 2 ? amplitude : -amplitude;
    pcm.append(PcmSamples({s}));
  }
  return pcm;
}
