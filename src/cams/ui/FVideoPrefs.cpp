/*
 * Builds the preferences page that lists video devices, saves each pick by the user to the
 * preferences file at once, and hooks the page into TRoomCams. The list is read lazily: showEvent,
 * Devices and ChosenDevice call Refresh only while nothing has been listed. Each refresh selects
 * the stored choice again through FindVideoDevice. The filling_ flag keeps the combo box's own
 * index changes during a refresh apart from the user's picks.
 */
#include "cams/ui/FVideoPrefs.h"

#include "cams/CRoomCams.h"
#include "settings/ui/FPrefs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TVideoPrefsPage::TVideoPrefsPage(std::function<QStringList()> devices, const QString &programFolder,
                                 QWidget *parent)
    : QWidget(parent), devices_(std::move(devices)), folder_(programFolder),
      choice_(LoadVideoDevice(programFolder)) {
  setObjectName(QStringLiteral("tsVideo"));
  setAccessibleName(QStringLiteral("Video"));
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(QStringLiteral("Video device:"), this);
  cbVideoDevice = new QComboBox(this);
  cbVideoDevice->setObjectName(QStringLiteral("cbVideoDevice"));
  cbVideoDevice->setAccessibleName(QStringLiteral("Video device"));
  label->setBuddy(cbVideoDevice);
  btnRefreshVideoDevices = new QPushButton(QStringLiteral("Refresh"), this);
  btnRefreshVideoDevices->setObjectName(QStringLiteral("btnRefreshVideoDevices"));
  btnRefreshVideoDevices->setAccessibleName(QStringLiteral("Refresh the video devices"));
  layout->addWidget(label);
  layout->addWidget(cbVideoDevice);
  layout->addWidget(btnRefreshVideoDevices);
  layout->addStretch(1);
  // While Refresh fills the box, clear and addItems change the current index (clear reports -1).
  // Without this check those changes would overwrite the stored choice before it is matched.
  connect(cbVideoDevice, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_)
      return;
    choice_ = {index, index >= 0 ? cbVideoDevice->itemText(index) : QString()};
    SaveVideoDevice(folder_, choice_);
  });
  connect(btnRefreshVideoDevices, &QPushButton::clicked, this, &TVideoPrefsPage::Refresh);
  // The list is read when the page is first shown or asked for: reading it
  // starts the media backend, which a program that never uses a camera
  // should not wait for at start.
}

void TVideoPrefsPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!listed_)
    Refresh();
}

void TVideoPrefsPage::Refresh() {
  listed_ = true;
  filling_ = true;
  cbVideoDevice->clear();
  const QStringList devices = devices_ ? devices_() : QStringList();
  cbVideoDevice->addItems(devices);
  cbVideoDevice->setCurrentIndex(FindVideoDevice(choice_, devices));
  filling_ = false;
}

QStringList TVideoPrefsPage::Devices() {
  if (!listed_)
    Refresh();
  QStringList names;
  for (int i = 0; i < cbVideoDevice->count(); ++i)
    names.append(cbVideoDevice->itemText(i));
  return names;
}

// The combo index counts from 0 and the result counts from 1: the first entry gives 1, and no
// selection gives -1.
int TVideoPrefsPage::ChosenDevice() {
  if (!listed_)
    Refresh();
  const int index = cbVideoDevice->currentIndex();
  return index >= 0 ? index + 1 : -1;
}

TVideoPrefsPage *AddVideoPage(TfrmPrefs &prefs, TRoomCams &cams, const QString &programFolder) {
  TMarroCamClient &client = cams.Client();
  auto *page = new TVideoPrefsPage([&client] { return client.Camera().Devices(); }, programFolder);
  prefs.AddExtraPage(page, QStringLiteral("Video"));
  cams.VideoDevices = [page] { return page->Devices(); };
  cams.ChosenDevice = [page] { return page->ChosenDevice(); };
  // The list is read again before the window opens at the page, so a camera plugged in since the
  // last read is offered.
  QObject::connect(&cams, &TRoomCams::videoPreferencesWanted, page, [&prefs, page] {
    page->Refresh();
    prefs.ShowAtPage(page);
  });
  return page;
}
