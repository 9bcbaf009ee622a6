#pragma once
// The call part of a conversation window: btnCall, the call panel with the
// elapsed time, both level bars, the call menu pmVox (push-to-talk, ping,
// calibration), the Answer and Decline buttons, the volume panel and the
// push-to-talk panel with btnTalk. It follows the conversation's TDirectCall
// and forwards what the user does.

#include "conversations/CConversation.h"

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;
class TConversationManager;
class TDirectCall;
class TfrmPM;

class TPMCall : public QObject {
  Q_OBJECT
public:
  TPMCall(TfrmPM &window, TConversationManager &manager, TConversation &conversation);
  ~TPMCall() override;

  QWidget *paCall = nullptr;
  QLabel *lblElapsed = nullptr;
  QProgressBar *bMe = nullptr;
  QProgressBar *bOther = nullptr;
  QToolButton *btnVox = nullptr;
  QMenu *pmVox = nullptr;
  QAction *miPushToTalk = nullptr;
  QAction *miPingTest = nullptr;
  QAction *miCalibrate = nullptr;
  QWidget *paAnswer = nullptr;
  QPushButton *btnAnswer = nullptr;
  QPushButton *btnDecline = nullptr;
  QWidget *paVols = nullptr;
  QSlider *soundVolume = nullptr;
  QToolButton *soundMute = nullptr;
  QSlider *micVolume = nullptr;
  QToolButton *micMute = nullptr;
  QWidget *paTalk = nullptr;
  QPushButton *btnTalk = nullptr;

private:
  void BuildControls();
  void Bind();
  void VolumesChanged();

  TfrmPM &window_;
  TConversationManager &manager_;
  QPointer<TConversation> conversation_;
  TDirectCall &call_;
};
