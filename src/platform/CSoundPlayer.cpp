#include "platform/CSoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

class TEffectPlayer : public TSoundPlayer {
public:
  TEffectPlayer() {
    QObject::connect(&effect_, &QSoundEffect::playingChanged, [this] {
      if (effect_.isPlaying() || !started_)
        return;
      started_ = false;
      if (auto handler = OnFinished)
        handler();
    });
  }

  void Play(const QString &fileName, bool loop) override {
    Stop();
    // No output device: silence, and nothing to wait for.
    if (QMediaDevices::defaultAudioOutput().isNull())
      return;
    effect_.setSource(QUrl::fromLocalFile(fileName));
    effect_.setLoopCount(loop ? QSoundEffect::Infinite : 1);
    started_ = true;
    effect_.play();
  }

  void Stop() override {
    // A stop is no natural end: the flag goes first so no finish is reported.
    started_ = false;
    effect_.stop();
  }

  bool Playing() const override { return started_; }

private:
  QSoundEffect effect_;
  bool started_ = false;
};

} // namespace

std::unique_ptr<TSoundPlayer> CreateSoundPlayer() {
  return std::make_unique<TEffectPlayer>();
}
