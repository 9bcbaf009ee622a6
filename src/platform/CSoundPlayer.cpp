#include "platform/CSoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace {

// The sound effect, and with it the media backend and its audio connection,
// is made by the first sound played: a program that plays none never loads
// them, and start-up does not wait for them.
class TEffectPlayer : public TSoundPlayer {
public:
  void Play(const QString &fileName, bool loop) override {
    Stop();
    // No output device: silence, and nothing to wait for.
    if (QMediaDevices::defaultAudioOutput().isNull())
      return;
    QSoundEffect &effect = Effect();
    effect.setSource(QUrl::fromLocalFile(fileName));
    effect.setLoopCount(loop ? QSoundEffect::Infinite : 1);
    started_ = true;
    effect.play();
  }

  void Stop() override {
    // A stop is no natural end: the flag goes first so no finish is reported.
    started_ = false;
    if (effect_)
      effect_->stop();
  }

  bool Playing() const override { return started_; }

private:
  QSoundEffect &Effect() {
    if (!effect_) {
      effect_ = std::make_unique<QSoundEffect>();
      QObject::connect(effect_.get(), &QSoundEffect::playingChanged, [this] {
        if (effect_->isPlaying() || !started_)
          return;
        started_ = false;
        if (auto handler = OnFinished)
          handler();
      });
    }
    return *effect_;
  }

  std::unique_ptr<QSoundEffect> effect_;
  bool started_ = false;
};

} // namespace

std::unique_ptr<TSoundPlayer> CreateSoundPlayer() {
  return std::make_unique<TEffectPlayer>();
}
