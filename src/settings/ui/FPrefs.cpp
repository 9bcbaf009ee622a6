#include "settings/ui/FPrefs.h"

#include "common/ui/UWidgets.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kEventRole = Qt::UserRole;

// The pop-up option that belongs to an alert event, by the check box's name.
const char *PopupOptionOf(int event) {
  const QString &key = AlertEvents()[size_t(event)].key;
  if (key == QLatin1String("ContactOnline"))
    return "cbPopupContactOnline";
  if (key == QLatin1String("ContactOffline"))
    return "cbPopupContactOffline";
  if (key == QLatin1String("IncomingPrivateMessage"))
    return "cbPopupContactPM";
  if (key == QLatin1String("Buzz"))
    return "cbShakeWindowBuzz";
  return "";
}

int EventOfRowText(const QString &text) {
  for (int i = 0; i < kAlertEventCount; ++i)
    if (AlertEvents()[size_t(i)].rowText == text)
      return i;
  return -1;
}

} // namespace

TfrmPrefs::TfrmPrefs(TPreferences &preferences, QWidget *parent)
    : QWidget(parent, Qt::Window), preferences_(preferences) {
  setObjectName(QStringLiteral("frmPrefs"));
  setWindowTitle(QStringLiteral("Preferences"));
  ChooseSoundFile = [this](const QString &folder) {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Load Sound"), folder,
                                        QStringLiteral("Wave Audio File (*.wav)"));
  };
  auto *layout = new QVBoxLayout(this);
  pcPrefs = new QTabWidget(this);
  pcPrefs->setObjectName(QStringLiteral("pcPrefs"));
  pcPrefs->setAccessibleName(QStringLiteral("Preference pages"));
  layout->addWidget(pcPrefs, 1);
  BuildAlertsPage();
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(btnClose);
  layout->addLayout(row);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  resize(460, 420);
}

TfrmPrefs::~TfrmPrefs() = default;

void TfrmPrefs::BuildAlertsPage() {
  tsAlerts = new QWidget(pcPrefs);
  tsAlerts->setObjectName(QStringLiteral("tsAlerts"));
  auto *layout = new QVBoxLayout(tsAlerts);
  cliSounds = MakeTextList(tsAlerts, "cliSounds", QStringLiteral("Alert sounds"));
  layout->addWidget(cliSounds, 1);
  auto *fileRow = new QHBoxLayout;
  edSound = new QLineEdit(tsAlerts);
  edSound->setObjectName(QStringLiteral("edSound"));
  edSound->setAccessibleName(QStringLiteral("Sound file"));
  edSound->setReadOnly(true);
  btnLoadSound = MakeButton(tsAlerts, "btnLoadSound", QStringLiteral("Load Sound"));
  btnPlaySound = MakeButton(tsAlerts, "btnPlaySound", QStringLiteral("Play Sound"));
  fileRow->addWidget(edSound, 1);
  fileRow->addWidget(btnLoadSound);
  fileRow->addWidget(btnPlaySound);
  layout->addLayout(fileRow);
  auto *allRow = new QHBoxLayout;
  btnDisableAll = MakeButton(tsAlerts, "btnDisableAll", QStringLiteral("Disable All"));
  btnEnableAll = MakeButton(tsAlerts, "btnEnableAll", QStringLiteral("Enable All"));
  allRow->addWidget(btnDisableAll);
  allRow->addWidget(btnEnableAll);
  allRow->addStretch(1);
  layout->addLayout(allRow);

  // The pop-up options, from the list of on/off preferences.
  const std::pair<const char *, QCheckBox **> options[] = {
      {"cbPopupContactOnline", &cbPopupContactOnline},
      {"cbPopupContactOffline", &cbPopupContactOffline},
      {"cbPopupContactPM", &cbPopupContactPM},
      {"cbShakeWindowBuzz", &cbShakeWindowBuzz}};
  for (const auto &[name, box] : options) {
    for (const TPreferenceFlag &flag : PreferenceFlags()) {
      if (qstrcmp(flag.controlName, name) != 0)
        continue;
      *box = new QCheckBox(QString::fromLatin1(flag.caption), tsAlerts);
      (*box)->setObjectName(QString::fromLatin1(name));
      (*box)->setChecked(preferences_.*flag.field);
      (*box)->hide();
      connect(*box, &QCheckBox::toggled, this,
              [this, field = flag.field](bool on) { preferences_.*field = on; });
      layout->addWidget(*box);
    }
  }
  pcPrefs->addTab(tsAlerts, QStringLiteral("Alerts"));

  FillSounds();
  connect(cliSounds, &QListWidget::currentRowChanged, this, &TfrmPrefs::SelectSound);
  connect(cliSounds, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    const int event = item->data(kEventRole).toInt();
    if (TAlertSound *sound = preferences_.alertSounds.Find(event))
      sound->enabled = item->checkState() == Qt::Checked;
  });
  connect(btnLoadSound, &QPushButton::clicked, this, &TfrmPrefs::btnLoadSoundClick);
  connect(btnPlaySound, &QPushButton::clicked, this, [this] {
    if (playing_) {
      if (StopSound)
        StopSound();
      ShowPlaying(false);
      return;
    }
    const int event = EventOfRow(cliSounds->currentRow());
    if (event >= 0 && PlaySound && PlaySound(event))
      ShowPlaying(true);
  });
  connect(btnDisableAll, &QPushButton::clicked, this, [this] { SetAllEnabled(false); });
  connect(btnEnableAll, &QPushButton::clicked, this, [this] { SetAllEnabled(true); });
  cliSounds->setCurrentRow(0);
}

void TfrmPrefs::FillSounds() {
  const QSignalBlocker block(cliSounds);
  cliSounds->clear();
  const TAlertSoundList &sounds = preferences_.alertSounds;
  for (int row = 0; row < sounds.Count(); ++row) {
    const int event = EventOfRowText(sounds.At(row).text);
    if (event < 0)
      continue;
    auto *item = new QListWidgetItem(sounds.At(row).text, cliSounds);
    item->setData(kEventRole, event);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(sounds.At(row).sound.enabled ? Qt::Checked : Qt::Unchecked);
  }
}

int TfrmPrefs::EventOfRow(int row) const {
  const QListWidgetItem *item = cliSounds->item(row);
  return item ? item->data(kEventRole).toInt() : -1;
}

void TfrmPrefs::SelectSound(int row) {
  const int event = EventOfRow(row);
  const TAlertSound *sound = event >= 0 ? preferences_.alertSounds.Find(event) : nullptr;
  edSound->setText(sound ? sound->file : QString());
  const QString option = event >= 0 ? QString::fromLatin1(PopupOptionOf(event)) : QString();
  for (QCheckBox *box :
       {cbPopupContactOnline, cbPopupContactOffline, cbPopupContactPM, cbShakeWindowBuzz})
    box->setVisible(box->objectName() == option);
}

void TfrmPrefs::SetAllEnabled(bool on) {
  for (int row = 0; row < cliSounds->count(); ++row)
    cliSounds->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TfrmPrefs::btnLoadSoundClick() {
  const int event = EventOfRow(cliSounds->currentRow());
  TAlertSound *sound = event >= 0 ? preferences_.alertSounds.Find(event) : nullptr;
  if (!sound || !ChooseSoundFile)
    return;
  // The dialog starts in the folder of the current file, else in "Alerts".
  const QString folder = sound->file.isEmpty() ? ProgramFile(QStringLiteral("Alerts"))
                                               : QFileInfo(sound->file).absolutePath();
  const QString chosen = ChooseSoundFile(folder);
  if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
    return;
  sound->file = chosen;
  edSound->setText(chosen);
}

void TfrmPrefs::SoundEnded() {
  ShowPlaying(false);
}

void TfrmPrefs::ShowPlaying(bool playing) {
  playing_ = playing;
  btnPlaySound->setText(playing ? QStringLiteral("Stop Sound") : QStringLiteral("Play Sound"));
}

void TfrmPrefs::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (playing_ && StopSound)
    StopSound();
  ShowPlaying(false);
  const bool saved = preferences_.Save(ProgramFolder());
  if (OnSaved)
    OnSaved(saved);
}
