#pragma once
// What the session asks of the one room window: its room, whether it shows,
// its information lines and the ends of its voice and cam sessions. The room
// window implements it; tests put a plain object in its place.

#include <QString>

class TRoomLink {
public:
  virtual ~TRoomLink() = default;

  virtual bool Showing() const = 0;
  // The room the window is in, or was in before a connection drop; empty when none.
  virtual QString RoomName() const = 0;
  // An information line in the room's display, led by the named picture of
  // the "Images" folder ("Information.png"); empty for none.
  virtual void ShowInformation(const QString &text, const QString &icon = {}) = 0;
  virtual void EndVoiceSession() = 0;
  virtual void EndCamSession() = 0;
  // The voice panel and its speakers (muted while the user is idle).
  virtual bool VoicePanelVisible() const = 0;
  virtual bool SpeakersMuted() const = 0;
  virtual void SetSpeakersMuted(bool muted) = 0;
};
