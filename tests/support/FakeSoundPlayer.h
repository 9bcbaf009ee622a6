#pragma once
// A sound player for tests: it records every sound that starts and ends each
// one on the clock, as a real player ends a file when it has played it. A
// looping sound plays until it is stopped or cut.

#include "platform/CClock.h"
#include "platform/CSoundPlayer.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <memory>

class TFakeSoundPlayer : public TSoundPlayer {
public:
  struct TPlayed {
    QString file;
    bool loop;
    std::int64_t tick; // when it started
  };

  explicit TFakeSoundPlayer(TClock &clock, int lengthMs = 1000)
      : clock_(clock), lengthMs_(lengthMs) {
    end_ = clock_.CreateTimer(lengthMs_, [this] {
      end_->SetEnabled(false);
      playing_ = false;
      if (auto handler = OnFinished)
        handler();
    });
  }

  void Play(const QString &fileName, bool loop) override {
    Stop();
    played.append({fileName, loop, clock_.TickCount()});
    playing_ = true;
    end_->SetInterval(lengths.value(fileName, lengthMs_));
    end_->SetEnabled(!loop);
  }
  void Stop() override {
    if (playing_)
      ++stops;
    playing_ = false;
    end_->SetEnabled(false);
  }
  bool Playing() const override { return playing_; }

  // The files that started, in order.
  QStringList Files() const {
    QStringList files;
    for (const TPlayed &p : played)
      files.append(p.file);
    return files;
  }

  QList<TPlayed> played;
  int stops = 0;               // sounds stopped or cut while playing
  QHash<QString, int> lengths; // length of a file other than the default

private:
  TClock &clock_;
  int lengthMs_;
  bool playing_ = false;
  std::unique_ptr<TTimer> end_;
};
