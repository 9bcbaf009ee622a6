#pragma once
// TfrmPrefs: the preferences window. It owns the editing of "Preferences.ini"
// (TPreferences): created once at start, shown from the main menu and the
// tray, and the preferences are written when it closes (and at exit by its
// owner). One page per section of the file:
//   Display     the display filters, line limit, font size bounds, alpha,
//               rendering engine, the skin list ("Set Default", "Refresh") and
//               the two customisation windows;
//   Privacy     who may message, call, send files, invite, whose
//               conversations are archived, and contact requests;
//   General     idle, update check, Steam user, the language list;
//   Alerts      the sound list: one checkable row per alert event, the chosen
//               file, "Load Sound", "Play Sound" (a stop button while the
//               sound plays), "Disable All", "Enable All", and the one pop-up
//               option of the selected event;
//   Chat        room and voice options with the talk-bar colours;
//   System      the system description override;
//   Security    the private-message filters;
//   Blocking    the two block lists and the block announcements;
//   Connection  the call and file-transfer ports and switches, which belong to
//               "Settings.ini" and change the main window's values at once.
// Every change applies at once to the preferences held in memory.

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
struct TPreferences;
struct TSettings;

// The file of the named skin in the program folder's "Skins" (any letter
// case), or empty when there is none.
QString SkinFile(const QString &skin);
// Sets a skin file (a style sheet) on the program; an empty name takes any
// skin away.
void SetSkinFile(const QString &fileName);
// Whether the named skin is left off: the light default skin on a desktop
// that prefers dark colours.
bool DefaultSkinLeftOff(const QString &skin, bool darkDesktop);

class TfrmPrefs : public QWidget {
  Q_OBJECT
public:
  explicit TfrmPrefs(TPreferences &preferences, QWidget *parent = nullptr);
  ~TfrmPrefs() override;

  // The settings of the main window: the skin of the Display page and the
  // Connection page edit them directly. Until set, those controls are off.
  void SetSettings(TSettings *settings);

  // What plays the sound of an alert event for "Play Sound" (false when
  // nothing could start) and stops it.
  std::function<bool(int event)> PlaySound;
  std::function<void()> StopSound;
  // The sound of "Play Sound" ended (or was stopped or cut).
  void SoundEnded();
  // Asks for a wave file, starting in the folder given; empty when cancelled.
  std::function<QString(const QString &folder)> ChooseSoundFile;
  // Asks for a colour starting from the one given; invalid when cancelled.
  std::function<QColor(const QColor &current)> ChooseColour;
  // Applies a skin file (a style sheet); the default sets it on the program.
  // Applies a skin's style sheet; an empty name takes any skin away.
  std::function<void(const QString &fileName)> ApplySkin;
  // The desktop prefers dark colours: the default skin is left off.
  bool darkDesktop = false;
  // The preferences were written (false: the file could not be).
  std::function<void(bool saved)> OnSaved;
  // An avatar was taken off the avatar block list (its name as listed).
  std::function<void(const QString &avatar)> OnAvatarUnblocked;
  // "Unblock" on a blocked user: the room unblocks (announces it, lets the
  // member's voice be heard, redraws the member). Unset: the name only leaves
  // the list.
  std::function<void(const QString &name)> UnblockUser;
  // A connection value of the settings changed.
  std::function<void()> OnConnectionChanged;
  // The two customisation buttons of the Display page.
  std::function<void()> OpenDisplayStyles;
  std::function<void()> OpenDisplayBackgrounds;

  // The alert event of a row of the sound list, -1 for a row of no event.
  int EventOfRow(int row) const;
  void btnLoadSoundClick();
  // Makes the language current, translates every window and tells the owner.
  void ChangeLanguage(const QString &name);
  // Re-reads the language folder, keeps the choice when present (else
  // "English") and applies it.
  void btnRefreshLanguagesClick();
  // A page made by another part of the program (the video page), added as the
  // last tab; and the window shown at a page.
  void AddExtraPage(QWidget *page, const QString &caption);
  void ShowAtPage(QWidget *page);
  // Applies the skin the settings name, when its file exists (at start).
  void ApplyChosenSkin();
  // Re-reads the skin folder, keeping the current choice.
  void btnRefreshSkinsClick();

  QTabWidget *pcPrefs = nullptr;
  // Display.
  QWidget *tsDisplay = nullptr;
  QComboBox *cbLim = nullptr;
  QComboBox *cbMin = nullptr;
  QComboBox *cbMax = nullptr;
  QSlider *tbAlpha = nullptr;
  QComboBox *cbRenderingEngine = nullptr;
  QListWidget *lbSkins = nullptr;
  QPushButton *btnSetDefaultSkin = nullptr;
  QPushButton *btnRefreshSkins = nullptr;
  QPushButton *btnAdvDisp = nullptr;
  QPushButton *btnDispBG = nullptr;
  // Privacy, General, System.
  QWidget *tsPrivacy = nullptr;
  QWidget *tsGeneral = nullptr;
  QComboBox *cbIdleLimit = nullptr;
  QLineEdit *edSteamUserID = nullptr;
  QComboBox *cbLanguage = nullptr;
  QPushButton *btnRefreshLanguages = nullptr;
  QWidget *tsSystem = nullptr;
  QLineEdit *edOSOverride = nullptr;
  // Alerts.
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
  // Chat, Security.
  QWidget *tsChat = nullptr;
  QWidget *tsSecurity = nullptr;
  // Blocking.
  QWidget *tsBlocking = nullptr;
  QListWidget *liBlock = nullptr;
  QListWidget *liAvatarBlock = nullptr;
  QPushButton *btnUnblock = nullptr;
  QPushButton *btnAvatarUnblock = nullptr;
  QLineEdit *edLoudBlock = nullptr;
  QLineEdit *edLoudUnblock = nullptr;
  // Connection.
  QWidget *tsConnection = nullptr;
  QLineEdit *edCallPort = nullptr;
  QLineEdit *edFTPort = nullptr;
  QCheckBox *cbUPnP = nullptr;
  QCheckBox *cbStaticPorts = nullptr;

  QPushButton *btnClose = nullptr;

  // Fills the block lists from the preferences (after a block elsewhere).
  void FillBlockLists();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

signals:
  // A display preference changed (filters, alpha, adult smileys...): the
  // main window, the room and every conversation window follow.
  void displayChanged();
  // The language was changed and every window translated: texts set by code
  // (counters, status lines, widths) are to be refreshed.
  void languageChanged();

private:
  QWidget *AddPage(const char *name, const QString &caption);
  void AddFlags(QWidget *page, const char *section);
  QComboBox *AddCombo(QWidget *page, const char *name, const QString &caption,
                      const QStringList &items, QString TPreferences::*field);
  QLineEdit *AddTextEdit(QWidget *page, const char *name, const QString &caption,
                         QString TPreferences::*field);
  void BuildDisplayPage();
  void BuildPrivacyPage();
  void BuildGeneralPage();
  void BuildAlertsPage();
  void BuildChatPage();
  void BuildSystemPage();
  void BuildSecurityPage();
  void BuildBlockingPage();
  void BuildConnectionPage();
  void FillSkins(const QString &keep);
  void FillLanguages(const QString &keep);
  void FillSounds();
  void SelectSound(int row);
  void SetAllEnabled(bool on);
  void ShowPlaying(bool playing);
  void ShowConnection();
  void DisplayChanged();

  TPreferences &preferences_;
  TSettings *settings_ = nullptr;
  bool playing_ = false;
};
