#pragma once
// The room window's voice controls: the Voice button of the tool bar, the
// talk bar (paVox: level bars, speaker, Tools menu, Lock, Talk, listeners),
// the volume panel (paVols: mutes and sliders), the voice and talking-time
// panels of the status bar, the voice menu (pmVoice), the bar colours dialog
// and the calibration wizard. They show TRoomVoice and forward what the user
// does to it; the room window places them.

#include "platform/CAudio.h"
#include "platform/CClock.h"

#include <QFrame>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class TRoomVoice;

// A level bar: the level (0..99) as a blend of three colours from the left.
class TVoiceLevelBar : public QWidget {
  Q_OBJECT
public:
  explicit TVoiceLevelBar(QWidget *parent = nullptr);
  void SetLevel(int level);
  int Level() const { return level_; }
  void SetColours(const std::array<QColor, 3> &colours);
  // The frame's colour; invalid: the style's.
  void SetBorder(const QColor &colour);
  QSize sizeHint() const override { return {120, 14}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int level_ = 0;
  std::array<QColor, 3> colours_;
  QColor border_;
};

class TVoiceBar : public QWidget {
  Q_OBJECT
public:
  TVoiceBar(TRoomVoice &voice, TClock &clock, TAudioDevices &devices, QWidget *parent = nullptr);
  ~TVoiceBar() override;

  // Opens the calibration wizard (the Tools item and "acalib:mic" links).
  void OpenWizard();
  // Saves the voice settings where the bar colours dialog and the wizard
  // change them (unset: not saved).
  std::function<void()> SaveSettings;
  // The wizard saved: Loud Mic Detection goes off.
  std::function<void()> LoudMicDetectOff;
  // The devices for the wizard (-1: the default).
  std::function<std::pair<int, int>()> DevicePositions;
  // The wizard chose devices: they are kept ("VoiceConfig"); live voice then
  // moves to them.
  std::function<void(int capturePosition, int playbackPosition)> StoreDevicePositions;
  // The least widths of the talking-time panels (they follow the language).
  void SetTalkTimeWidths(int userTalkTime, int ownTalkTime);
  // The level bars' frame colour (the talk-bar border preference); unset:
  // the style's.
  std::function<QColor()> BorderColour;
  // Whether the room window is open (the wizard saves only then).
  std::function<bool()> RoomOpen;

  // For the tool bar and the status bar of the room window.
  QToolButton *btnVoice = nullptr;
  QLabel *staVoice = nullptr;
  QLabel *staMyTalkTime = nullptr;
  QLabel *staUserTalkTime = nullptr;
  // The talk bar and the volumes.
  QFrame *paVox = nullptr;
  QFrame *paVols = nullptr;
  TVoiceLevelBar *wbMe = nullptr;
  TVoiceLevelBar *wbOther = nullptr;
  QLabel *wbTalkingIcon = nullptr;
  QLabel *wbTalking = nullptr;
  QToolButton *btnTools = nullptr;
  QPushButton *wbLock = nullptr;
  QPushButton *wbTalk = nullptr;
  QLabel *wbListeners = nullptr;
  QToolButton *soundMute = nullptr;
  QToolButton *micMute = nullptr;
  QSlider *soundVolume = nullptr;
  QSlider *micVolume = nullptr;
  QMenu *pmVoice = nullptr;
  QAction *miAutoMute = nullptr;
  QAction *miUserVolumes = nullptr;
  QAction *miMicLockToggle = nullptr;
  std::array<QAction *, 5> miEffects{}; // "None", "Effect #1" to "Effect #4"
  QAction *miLatencyOptimal = nullptr;
  QAction *miLatencyHigh = nullptr;
  std::array<QAction *, 3> miBandwidth{}; // "Low", "Medium", "Optimal"

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Build();
  void BuildMenu();
  void Refresh();
  void ShowBarColours();

  TRoomVoice &voice_;
  TClock &clock_;
  TAudioDevices &devices_;
  bool refreshing_ = false;
};
