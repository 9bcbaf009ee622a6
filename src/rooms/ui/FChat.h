#pragma once
// TfrmChat: the one room window of the program. It exists for the whole run,
// hidden until the user enters a room.
//
// For now it holds what the main window asks of it: the room it is in, its
// information lines, and the ends of its voice and cam sessions. The room
// session, members, input, voice and cams are built into it later.

#include "shell/CRoomLink.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

class TfrmChat : public QWidget, public TRoomLink {
public:
  explicit TfrmChat(QWidget *parent = nullptr);

  // The room the window is in (or was in before a connection drop); empty
  // when none.
  QString RoomName() const override { return roomName_; }
  void SetRoomName(const QString &room);

  // An information line in the room's display, led by the named picture of
  // the "Images" folder ("Information.png"); empty for none.
  void ShowInformation(const QString &text, const QString &icon = {}) override;
  // The room's status line.
  void ShowStatus(const QString &text);
  const QStringList &InformationLines() const { return information_; }
  QString StatusText() const;

  // Ends the room's voice or cam session (the connection dropped).
  void EndVoiceSession() override;
  void EndCamSession() override;
  bool HasVoiceSession() const { return voiceSession_; }
  bool HasCamSession() const { return camSession_; }

  // The voice panel and its speakers (muted while the user is idle).
  bool VoicePanelVisible() const override { return voiceSession_; }
  bool SpeakersMuted() const override { return speakersMuted_; }
  void SetSpeakersMuted(bool muted) override { speakersMuted_ = muted; }
  bool Showing() const override { return isVisible(); }

private:
  QString roomName_;
  QStringList information_;
  QListWidget *display_ = nullptr;
  QLabel *status_ = nullptr;
  bool voiceSession_ = false;
  bool camSession_ = false;
  bool speakersMuted_ = false;
};
