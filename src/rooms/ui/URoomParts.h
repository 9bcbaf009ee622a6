#pragma once
// The room's voice and video sit above the room: their binders put their
// controls into the room window's places (tool bar, the row below the input,
// status bar, Tools menu, member menu) and hand the window these parts for
// what it asks of them.

// What the room window asks of the room's voice.
class TRoomVoicePart {
public:
  virtual ~TRoomVoicePart() = default;
  virtual void VoiceOff() = 0;
  virtual bool PanelsVisible() const = 0;
  virtual bool SpeakersMuted() const = 0;
  virtual void SetSpeakersMuted(bool muted) = 0;
  // The calibration wizard ("acalib:" links).
  virtual void OpenWizard() = 0;
  // After a change of language: the least widths of the talking-time panels,
  // then the voice's own texts.
  virtual void LanguageChanged(int userTalkTimeWidth, int ownTalkTimeWidth) = 0;
};

// What the room window asks of the room's video.
class TRoomCamPart {
public:
  virtual ~TRoomCamPart() = default;
  // Video off: the room's connection is gone.
  virtual void EndVideo() = 0;
};
