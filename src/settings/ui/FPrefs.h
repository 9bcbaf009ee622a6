#pragma once
// TfrmPrefs: the preferences window. It owns the editing of "Preferences.ini"
// (TPreferences): created once at start, shown from the main menu and the
// tray, and the preferences are written when it closes. Its "Alerts" page
// holds the sound list: one checkable row per alert event, the chosen file,
// "Load Sound", "Play Sound" (a stop button while the sound plays), "Disable
// All", "Enable All", and the one pop-up option of the selected event.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
struct TPreferences;

class TfrmPrefs : public QWidget {
public:
  explicit TfrmPrefs(TPreferences &preferences, QWidget *parent = nullptr);
  ~TfrmPrefs() override;

  // What plays the sound of an alert event for "Play Sound" (false when
  // nothing could start) and stops it.
  std::function<bool(int event)> PlaySound;
  std::function<void()> StopSound;
  // The sound of "Play Sound" ended (or was stopped or cut).
  void SoundEnded();
  // Asks for a wave file, starting in the folder given; empty when cancelled.
  std::function<QString(const QString &folder)> ChooseSoundFile;
  // The preferences were written (false: the file could not be).
  std::function<void(bool saved)> OnSaved;

  // The alert event of a row of the sound list, -1 for a row of no event.
  int EventOfRow(int row) const;
  void btnLoadSoundClick();

  QTabWidget *pcPrefs = nullptr;
  QWidget *tsAlerts = nullptr;
  QListWidget *cliSounds = nullptr;
  QLineEdit *edSound = nullptr;
  QPushButton *btnLoadSound = nullptr;
  QPushButton *btnPlaySound = nullptr;
  QPushButton *btnDisableAll = nullptr;
  QPushButton *btnEnableAll = nullptr;
  QCheckBox *cbPopupContactOnline = nullptr;
  QCheckBox *cbPopupContactOffline = nullptr;
  QCheckBox *cbPopupContactPM = nullptr;
  QCheckBox *cbShakeWindowBuzz = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void hideEvent(QHideEvent *event) override;

private:
  void BuildAlertsPage();
  void FillSounds();
  void SelectSound(int row);
  void SetAllEnabled(bool on);
  void ShowPlaying(bool playing);

  TPreferences &preferences_;
  bool playing_ = false;
};
