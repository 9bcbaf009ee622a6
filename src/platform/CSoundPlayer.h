#pragma once
// Playback of wave files for alerts: one sound at a time, a new one cuts the
// one still playing. The program plays through Qt Multimedia's sound effect;
// where the machine has no audio output the player stays silent. Tests use a
// fake that records what played and ends each sound on the clock.

#include <QString>

#include <functional>
#include <memory>

class TSoundPlayer {
public:
  virtual ~TSoundPlayer() = default;
  // Starts the file (loop: over and over until Stop or the next Play). A
  // sound still playing is cut first.
  virtual void Play(const QString &fileName, bool loop) = 0;
  // Stops the sound that plays, if any.
  virtual void Stop() = 0;
  virtual bool Playing() const = 0;

  // A sound ended by itself (not when stopped or cut by the next one).
  std::function<void()> OnFinished;
};

// The player over the default audio output; silent without one.
std::unique_ptr<TSoundPlayer> CreateSoundPlayer();
