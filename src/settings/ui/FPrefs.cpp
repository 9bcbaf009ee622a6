/*
 * Builds the tabbed preferences window and binds every control directly to the TPreferences object
 * it holds by reference, using member pointers so that each signal writes its value straight into
 * the matching field. Skin and connection controls write into a TSettings object instead, given
 * later through SetSettings, and stay disabled while none is set. Host actions such as colour and
 * sound choosers, playback, unblocking and skin application arrive as std::function members, each
 * checked before use. The constructor gives three of them defaults. Showing the window refills the
 * block lists, and hiding it stops playback and saves the preferences.
 */
#include "settings/ui/FPrefs.h"

#include "common/UColour.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/UTranslateWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QRadioButton>
#include <QSlider>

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

// Item data role that holds each sound row's alert event index, because FillSounds skips rows and
// row numbers then differ from event numbers.
constexpr int kEventRole = Qt::UserRole;
// Compared case-insensitively when listing skins and appended to the name when looking up a skin's
// file.
const QString kSkinExt = QStringLiteral(".skn");
// Added to the list by "Set Default" if it is missing, and the skin that DefaultSkinLeftOff treats
// specially on dark desktops.
const QString kDefaultSkin = QStringLiteral("BlueBrilliant");

// The privacy rules: a group of three radio buttons each.
struct TRuleGroup {
  // Object names of the group box and its three radio buttons, in the order anyone, contacts only,
  // nobody.
  const char *group;
  const char *caption;
  const char *anyone;
  const char *contacts;
  const char *nobody;
  // Caption of the third radio button only; the first two captions are the same for every group.
  const char *nobodyCaption;
  // The rule the group reads when it is built and writes when one of its radio buttons turns on.
  TWhoRule TPreferences::*field;
};
// Five groups, built top to bottom in this order; the archive group differs only in its third
// button's name and caption.
constexpr TRuleGroup kRuleGroups[] = {
    {"gbPMs", "Who can send me private messages", "rbPMsAnyone", "rbPMsContactsOnly", "rbPMsNobody",
     "Nobody", &TPreferences::pms},
    {"gbCalls", "Who can call me", "rbCallsAnyone", "rbCallsContactsOnly", "rbCallsNobody",
     "Nobody", &TPreferences::calls},
    {"gbFiles", "Who can send me files", "rbFilesAnyone", "rbFilesContactsOnly", "rbFilesNobody",
     "Nobody", &TPreferences::files},
    {"gbInvites", "Who can invite me to rooms", "rbInvitesAnyone", "rbInvitesContactsOnly",
     "rbInvitesNobody", "Nobody", &TPreferences::invites},
    {"gbArchives", "Whose conversations are archived", "rbArchivesAnyone", "rbArchivesContactsOnly",
     "rbArchiveNever", "Never Archive", &TPreferences::archives},
};

// The talk-bar colours of the Chat page.
struct TColourSwatch {
  // Object name of the swatch button; its label is named "lbl" followed by this name.
  const char *name;
  const char *caption;
  // The colour shown when the page is built and replaced only by a valid colour from ChooseColour.
  QColor TPreferences::*field;
};
const TColourSwatch kSwatches[] = {
    {"btnVBorder", "Talk bar border:", &TPreferences::vBorder},
    {"btnVC1", "Talk bar background:", &TPreferences::vc1},
    {"btnVC2", "Talk bar level:", &TPreferences::vc2},
    {"btnVC3", "Talk bar loud level:", &TPreferences::vc3},
    {"btnVCHighlight", "Keyed up highlight:", &TPreferences::vcHighlight},
};

// The pop-up option that belongs to an alert event, by the check box's name.
const char *PopupOptionOf(int event) {
  // The event indexes AlertEvents() directly, so callers here pass only events of 0 or more taken
  // from row data.
  const QString &key = AlertEvents()[size_t(event)].key;
  if (key == QLatin1String("ContactOnline"))
    return "cbPopupContactOnline";
  if (key == QLatin1String("ContactOffline"))
    return "cbPopupContactOffline";
  if (key == QLatin1String("IncomingPrivateMessage"))
    return "cbPopupContactPM";
  if (key == QLatin1String("Buzz"))
    return "cbShakeWindowBuzz";
  // No pop-up box carries an empty object name, so SelectSound hides all four boxes for such an
  // event.
  return "";
}

// Linear search by exact row text; the first match wins, and -1 means FillSounds drops the row.
int EventOfRowText(const QString &text) {
  for (int i = 0; i < kAlertEventCount; ++i)
    if (AlertEvents()[size_t(i)].rowText == text)
      return i;
  return -1;
}

} // namespace

// Callbacks get their defaults before any page is built, so the host can replace them after
// construction. The Build calls run in tab order, and settings_ is still unset here, so skin and
// connection controls start disabled.
TfrmPrefs::TfrmPrefs(TPreferences &preferences, QWidget *parent)
    : QWidget(parent, Qt::Window), preferences_(preferences) {
  setObjectName(QStringLiteral("frmPrefs"));
  setWindowTitle(QStringLiteral("Preferences"));
  CloseWithEscape(this);
  // An empty result on cancel is ignored by btnLoadSoundClick.
  ChooseSoundFile = [this](const QString &folder) {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Load Sound"), folder,
                                        QStringLiteral("Wave Audio File (*.wav *.WAV)"));
  };
  // getColor returns an invalid colour on cancel, and that is what the swatch handler checks for.
  ChooseColour = [this](const QColor &current) {
    return QColorDialog::getColor(current, this, QStringLiteral("Set color"));
  };
  // A replaceable hook; ApplyChosenSkin calls it with an empty name to clear the style sheet.
  ApplySkin = SetSkinFile;
  auto *layout = new QVBoxLayout(this);
  pcPrefs = new QTabWidget(this);
  pcPrefs->setObjectName(QStringLiteral("pcPrefs"));
  pcPrefs->setAccessibleName(QStringLiteral("Preference pages"));
  layout->addWidget(pcPrefs, 1);
  BuildDisplayPage();
  BuildPrivacyPage();
  BuildGeneralPage();
  BuildAlertsPage();
  BuildChatPage();
  BuildSystemPage();
  BuildSecurityPage();
  BuildBlockingPage();
  BuildConnectionPage();
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(btnClose);
  layout->addLayout(row);
  // Closing only hides the window; the saving happens in hideEvent.
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  resize(560, 520);
}

TfrmPrefs::~TfrmPrefs() = default;

// Every page gets a QVBoxLayout here, and the later static_casts of page->layout() to QVBoxLayout
// and QBoxLayout depend on that. Tabs appear in call order.
QWidget *TfrmPrefs::AddPage(const char *name, const QString &caption) {
  auto *page = new QWidget(pcPrefs);
  page->setObjectName(QString::fromLatin1(name));
  page->setAccessibleName(caption);
  new QVBoxLayout(page);
  pcPrefs->addTab(page, caption);
  return page;
}

// The page is added as it is, without the layout AddPage would give it, after the built-in tabs.
void TfrmPrefs::AddExtraPage(QWidget *page, const QString &caption) {
  pcPrefs->addTab(page, caption);
}

void TfrmPrefs::ShowAtPage(QWidget *page) {
  pcPrefs->setCurrentWidget(page);
  ShowWindow(this);
}

// The on/off preferences of one section of the file, in the order listed.
void TfrmPrefs::AddFlags(QWidget *page, const char *section) {
  for (const TPreferenceFlag &flag : PreferenceFlags()) {
    if (qstrcmp(flag.section, section) != 0)
      continue;
    auto *box = new QCheckBox(QString::fromLatin1(flag.caption), page);
    box->setObjectName(QString::fromLatin1(flag.controlName));
    // Set before the connection exists, so the initial state is not written back.
    box->setChecked(preferences_.*flag.field);
    connect(box, &QCheckBox::toggled, this, [this, field = flag.field, section](bool on) {
      preferences_.*field = on;
      // Only Display flags announce a display change; other sections just store the value.
      if (qstrcmp(section, "Display") == 0)
        DisplayChanged();
    });
    page->layout()->addWidget(box);
  }
}

// The item equal to the stored text becomes current. If the text is not an item, indexOf gives -1
// and max picks item 0. Example: a stored "12" missing from the list shows the first item, yet the
// field keeps "12" until the user picks one.
QComboBox *TfrmPrefs::AddCombo(QWidget *page, const char *name, const QString &caption,
                               const QStringList &items, QString TPreferences::*field) {
  auto *combo = new QComboBox(page);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setAccessibleName(caption);
  combo->addItems(items);
  combo->setCurrentIndex(std::max(0, int(items.indexOf(preferences_.*field))));
  connect(combo, &QComboBox::currentTextChanged, this, [this, field](const QString &text) {
    preferences_.*field = text;
    // Emitted for every combo, the idle limit on the General page included.
    DisplayChanged();
  });
  auto *row = new QHBoxLayout;
  auto *label = new QLabel(caption, page);
  // BuildGeneralPage finds "lblcbIdleLimit" through this naming rule.
  label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name));
  label->setBuddy(combo);
  row->addWidget(label);
  row->addWidget(combo);
  row->addStretch(1);
  static_cast<QBoxLayout *>(page->layout())->addLayout(row);
  return combo;
}

QLineEdit *TfrmPrefs::AddTextEdit(QWidget *page, const char *name, const QString &caption,
                                  QString TPreferences::*field) {
  auto *edit = new QLineEdit(preferences_.*field, page);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAccessibleName(caption);
  // textEdited fires only on user typing, so setting the text in code never writes the field.
  connect(edit, &QLineEdit::textEdited, this,
          [this, field](const QString &text) { preferences_.*field = text; });
  auto *label = new QLabel(caption, page);
  label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name));
  label->setBuddy(edit);
  page->layout()->addWidget(label);
  page->layout()->addWidget(edit);
  return edit;
}

void TfrmPrefs::DisplayChanged() {
  emit displayChanged();
}

// Skin list and skin buttons are disabled here; SetSettings enables them because the chosen skin
// lives in TSettings.
void TfrmPrefs::BuildDisplayPage() {
  tsDisplay = AddPage("tsDisplay", QStringLiteral("Display"));
  cbLim = AddCombo(tsDisplay, "cbLim", QStringLiteral("Display Line Limit:"), LimitItems(),
                   &TPreferences::limit);
  AddFlags(tsDisplay, "Display");
  cbMin = AddCombo(tsDisplay, "cbMin", QStringLiteral("Smallest font size:"), FontSizeItems(),
                   &TPreferences::minSize);
  cbMax = AddCombo(tsDisplay, "cbMax", QStringLiteral("Largest font size:"), FontSizeItems(),
                   &TPreferences::maxSize);
  tbAlpha = new QSlider(Qt::Horizontal, tsDisplay);
  tbAlpha->setObjectName(QStringLiteral("tbAlpha"));
  tbAlpha->setAccessibleName(QStringLiteral("Alpha transparency"));
  // The slider clamps stored values to 180–255 before the connection exists. A stored 100
  // therefore shows as 180 while the field keeps 100 until the slider moves.
  tbAlpha->setRange(180, 255);
  tbAlpha->setValue(preferences_.alphaVal);
  connect(tbAlpha, &QSlider::valueChanged, this, [this](int value) {
    preferences_.alphaVal = value;
    DisplayChanged();
  });
  tsDisplay->layout()->addWidget(tbAlpha);
  cbRenderingEngine = AddCombo(tsDisplay, "cbRenderingEngine", QStringLiteral("Rendering engine:"),
                               RenderingEngineItems(), &TPreferences::renderingEngine);

  auto *skinLabel = new QLabel(QStringLiteral("Skin:"), tsDisplay);
  skinLabel->setObjectName(QStringLiteral("lblSkin"));
  lbSkins = MakeTextList(tsDisplay, "lbSkins", QStringLiteral("Skins"));
  lbSkins->setEnabled(false);
  skinLabel->setBuddy(lbSkins);
  btnSetDefaultSkin = MakeButton(tsDisplay, "btnSetDefaultSkin", QStringLiteral("Set Default"));
  btnRefreshSkins = MakeButton(tsDisplay, "btnRefreshSkins", QStringLiteral("Refresh"));
  btnSetDefaultSkin->setEnabled(false);
  btnRefreshSkins->setEnabled(false);
  btnAdvDisp =
      MakeButton(tsDisplay, "btnAdvDisp", QStringLiteral("Advanced Display Customisation"));
  btnDispBG = MakeButton(tsDisplay, "btnDispBG", QStringLiteral("Setup Display Background"));
  auto *layout = static_cast<QVBoxLayout *>(tsDisplay->layout());
  layout->addWidget(skinLabel);
  layout->addWidget(lbSkins, 1);
  auto *skinRow = new QHBoxLayout;
  skinRow->addWidget(btnSetDefaultSkin);
  skinRow->addWidget(btnRefreshSkins);
  skinRow->addStretch(1);
  layout->addLayout(skinRow);
  auto *customRow = new QHBoxLayout;
  customRow->addWidget(btnAdvDisp);
  customRow->addWidget(btnDispBG);
  layout->addLayout(customRow);

  // Selecting a skin stores it in the settings and applies it at once. There is no effect without
  // settings or with an empty name.
  connect(lbSkins, &QListWidget::currentTextChanged, this, [this](const QString &name) {
    if (!settings_ || name.isEmpty())
      return;
    settings_->skin = name;
    ApplyChosenSkin();
  });
  // If the default is already current, no change signal fires and nothing is stored or reapplied.
  connect(btnSetDefaultSkin, &QPushButton::clicked, this, [this] {
    const QList<QListWidgetItem *> found = lbSkins->findItems(kDefaultSkin, Qt::MatchFixedString);
    if (found.isEmpty())
      lbSkins->addItem(kDefaultSkin);
    // Searched again because the first search found nothing when the item had to be added. With
    // MatchFixedString the match ignores case.
    lbSkins->setCurrentItem(lbSkins->findItems(kDefaultSkin, Qt::MatchFixedString).first());
  });
  connect(btnRefreshSkins, &QPushButton::clicked, this, &TfrmPrefs::btnRefreshSkinsClick);
  // Both buttons do nothing until the host sets the matching callback.
  connect(btnAdvDisp, &QPushButton::clicked, this, [this] {
    if (OpenDisplayStyles)
      OpenDisplayStyles();
  });
  connect(btnDispBG, &QPushButton::clicked, this, [this] {
    if (OpenDisplayBackgrounds)
      OpenDisplayBackgrounds();
  });
}

// The skins are the "*.skn" files of the "Skins" folder, by name; the current
// choice stays listed even when its file is gone.
void TfrmPrefs::FillSkins(const QString &keep) {
  // Signals are blocked so clearing and reselecting neither stores nor applies a skin. Example:
  // files "Blue.skn" and "dark.SKN" with keep "Old" list Blue, dark, Old, and Old is selected.
  const QSignalBlocker block(lbSkins);
  lbSkins->clear();
  QStringList names;
  const QDir folder(ProgramFile(QStringLiteral("Skins")));
  // completeBaseName drops only the last suffix, so "a.b.skn" lists as "a.b".
  for (const QFileInfo &file : folder.entryInfoList(QDir::Files))
    if (file.fileName().endsWith(kSkinExt, Qt::CaseInsensitive))
      names << file.completeBaseName();
  // Case-insensitive, so keep "blue" next to "Blue.skn" is not listed twice, and the
  // case-insensitive findItems below selects "Blue".
  if (!keep.isEmpty() && !names.contains(keep, Qt::CaseInsensitive))
    names << keep;
  names.sort(Qt::CaseInsensitive);
  lbSkins->addItems(names);
  const QList<QListWidgetItem *> found = lbSkins->findItems(keep, Qt::MatchFixedString);
  if (!found.isEmpty())
    lbSkins->setCurrentItem(found.first());
}

// Empty for no skin, and empty when the lookup in the Skins folder does not yield an existing
// regular file.
QString SkinFile(const QString &skin) {
  if (skin.isEmpty())
    return {};
  const QString file = FindFileNoCase(ProgramFile(QStringLiteral("Skins")), skin + kSkinExt);
  return QFileInfo(file).isFile() ? file : QString();
}

// Example: "bluebrilliant" on a dark desktop gives true, and the same name on a light desktop
// gives false.
bool DefaultSkinLeftOff(const QString &skin, bool darkDesktop) {
  // The default skin is the light look of a light desktop: on a desktop that
  // prefers dark colours the desktop's own colours stand instead, and only a
  // skin chosen from the list applies on top.
  return darkDesktop && skin.compare(kDefaultSkin, Qt::CaseInsensitive) == 0;
}

// An empty name clears the application style sheet. A file that cannot be opened leaves the
// current sheet untouched.
void SetSkinFile(const QString &fileName) {
  if (fileName.isEmpty()) {
    qApp->setStyleSheet(QString());
    return;
  }
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly))
    qApp->setStyleSheet(FromWire(file.readAll()));
}

// There are three outcomes. The default skin on a dark desktop clears the sheet, a found file is
// applied, and a missing file changes nothing, so the previous sheet stays.
void TfrmPrefs::ApplyChosenSkin() {
  if (!settings_)
    return;
  if (DefaultSkinLeftOff(settings_->skin, darkDesktop)) {
    if (ApplySkin)
      ApplySkin(QString());
    return;
  }
  const QString file = SkinFile(settings_->skin);
  if (ApplySkin && !file.isEmpty())
    ApplySkin(file);
}

// The current skin stays selected. Without settings the list is left as it is.
void TfrmPrefs::btnRefreshSkinsClick() {
  if (settings_)
    FillSkins(settings_->skin);
}

void TfrmPrefs::BuildPrivacyPage() {
  tsPrivacy = AddPage("tsPrivacy", QStringLiteral("Privacy"));
  for (const TRuleGroup &rule : kRuleGroups) {
    auto *group = new QGroupBox(QString::fromLatin1(rule.caption), tsPrivacy);
    group->setObjectName(QString::fromLatin1(rule.group));
    auto *row = new QHBoxLayout(group);
    // QButtonGroup is exclusive by default, which makes the three radio buttons one choice.
    auto *buttons = new QButtonGroup(group);
    const std::pair<const char *, TWhoRule> choices[] = {{rule.anyone, TWhoRule::Anyone},
                                                         {rule.contacts, TWhoRule::ContactsOnly},
                                                         {rule.nobody, TWhoRule::Nobody}};
    const char *captions[] = {"Anyone", "Contacts Only", rule.nobodyCaption};
    for (int i = 0; i < 3; ++i) {
      auto *radio = new QRadioButton(QString::fromLatin1(captions[i]), group);
      radio->setObjectName(QString::fromLatin1(choices[i].first));
      // Set before connecting. A stored value matching none of the three leaves all unchecked.
      radio->setChecked(preferences_.*rule.field == choices[i].second);
      buttons->addButton(radio);
      row->addWidget(radio);
      // toggled fires on both the button turning off and the one turning on; only the latter
      // writes, so each change writes once.
      connect(radio, &QRadioButton::toggled, this,
              [this, field = rule.field, value = choices[i].second](bool on) {
                if (on)
                  preferences_.*field = value;
              });
    }
    tsPrivacy->layout()->addWidget(group);
  }
  AddFlags(tsPrivacy, "Privacy");
  // "Show Me Requests" and "Automatically Reject Requests" are one choice:
  // choosing one takes the other back.
  auto *requests = new QButtonGroup(tsPrivacy);
  requests->setExclusive(true);
  // findChild searches the whole window by object name. Boxes that AddFlags did not create are
  // skipped, so the group can hold fewer than two. Each box's own AddFlags handler still writes
  // its field on every toggle.
  for (const char *name : {"cbReqShow", "cbReqReject"})
    if (auto *box = findChild<QCheckBox *>(QLatin1String(name)))
      requests->addButton(box);
  static_cast<QVBoxLayout *>(tsPrivacy->layout())->addStretch(1);
}

void TfrmPrefs::BuildGeneralPage() {
  tsGeneral = AddPage("tsGeneral", QStringLiteral("General"));
  AddFlags(tsGeneral, "General");
  // Through AddCombo, changing this combo also emits displayChanged.
  cbIdleLimit = AddCombo(tsGeneral, "cbIdleLimit", QStringLiteral("Minutes before idle:"),
                         IdleLimitItems(), &TPreferences::idleTimerLimit);
  // The idle switch and its limit are kept but not offered: the idle
  // threshold is fixed.
  for (QWidget *hidden :
       {static_cast<QWidget *>(findChild<QCheckBox *>(QStringLiteral("cbIdle"))),
        static_cast<QWidget *>(cbIdleLimit),
        static_cast<QWidget *>(findChild<QLabel *>(QStringLiteral("lblcbIdleLimit")))})
    if (hidden)
      hidden->hide();
  edSteamUserID = AddTextEdit(tsGeneral, "edSteamUserID", QStringLiteral("Steam user ID:"),
                              &TPreferences::steamUserID);
  auto *label = new QLabel(QStringLiteral("Language:"), tsGeneral);
  label->setObjectName(QStringLiteral("lblLanguage"));
  cbLanguage = new QComboBox(tsGeneral);
  cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
  cbLanguage->setAccessibleName(QStringLiteral("Language"));
  label->setBuddy(cbLanguage);
  btnRefreshLanguages =
      MakeButton(tsGeneral, "btnRefreshLanguages", QStringLiteral("Refresh List"));
  auto *row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(cbLanguage, 1);
  row->addWidget(btnRefreshLanguages);
  auto *layout = static_cast<QVBoxLayout *>(tsGeneral->layout());
  layout->addLayout(row);
  layout->addStretch(1);
  // The list is filled before the connection is made, so the initial selection triggers nothing.
  FillLanguages(preferences_.language);
  // Only a choice of the user changes the language; filling the list does not.
  connect(cbLanguage, &QComboBox::textActivated, this, &TfrmPrefs::ChangeLanguage);
  connect(btnRefreshLanguages, &QPushButton::clicked, this, &TfrmPrefs::btnRefreshLanguagesClick);
}

void TfrmPrefs::FillLanguages(const QString &keep) {
  // ChooseLanguage picks an entry of the list for the stored name. An empty result, or one not in
  // the list, leaves no item current because indexOf gives -1.
  const QSignalBlocker block(cbLanguage);
  const QStringList names = LanguageNames(LanguageFolder(ProgramFolder()));
  cbLanguage->clear();
  cbLanguage->addItems(names);
  const QString chosen = ChooseLanguage(names, keep);
  cbLanguage->setCurrentIndex(chosen.isEmpty() ? -1 : int(names.indexOf(chosen)));
}

// Stores the name before loading it. Every open window is then translated and languageChanged is
// emitted; an empty name changes nothing.
void TfrmPrefs::ChangeLanguage(const QString &name) {
  if (name.isEmpty())
    return;
  preferences_.language = name;
  // English is a file like any other, so choosing it restores every text.
  LoadLanguage(LanguageFolder(ProgramFolder()), name);
  TranslateAllWindows();
  emit languageChanged();
}

// Reapplies whatever is current after refilling, which differs from the stored language when that
// file is gone. An empty list gives empty text and no change.
void TfrmPrefs::btnRefreshLanguagesClick() {
  FillLanguages(preferences_.language);
  ChangeLanguage(cbLanguage->currentText());
}

void TfrmPrefs::BuildChatPage() {
  tsChat = AddPage("tsChat", QStringLiteral("Chat"));
  AddFlags(tsChat, "Chat");
  auto *grid = new QGridLayout;
  int row = 0;
  for (const TColourSwatch &swatch : kSwatches) {
    auto *label = new QLabel(QString::fromLatin1(swatch.caption), tsChat);
    label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(swatch.name));
    auto *button = new QPushButton(tsChat);
    button->setObjectName(QString::fromLatin1(swatch.name));
    button->setAccessibleName(QString::fromLatin1(swatch.caption));
    button->setFixedWidth(48);
    label->setBuddy(button);
    // Captures the button pointer by value and is copied into the click handler. It paints the
    // button through a style sheet and puts the colour's text form in the tooltip.
    auto show = [button](const QColor &colour) {
      button->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
      button->setToolTip(ColourToText(colour));
    };
    show(preferences_.*swatch.field);
    // With no chooser, or on cancel, the field and the button stay unchanged.
    connect(button, &QPushButton::clicked, this, [this, show, field = swatch.field] {
      if (!ChooseColour)
        return;
      const QColor chosen = ChooseColour(preferences_.*field);
      if (!chosen.isValid())
        return;
      preferences_.*field = chosen;
      show(chosen);
    });
    grid->addWidget(label, row, 0);
    grid->addWidget(button, row, 1);
    ++row;
  }
  auto *layout = static_cast<QVBoxLayout *>(tsChat->layout());
  layout->addLayout(grid);
  layout->addStretch(1);
}

void TfrmPrefs::BuildSystemPage() {
  tsSystem = AddPage("tsSystem", QStringLiteral("System"));
  edOSOverride = AddTextEdit(tsSystem, "edOSOverride",
                             QStringLiteral("Report this system description instead:"),
                             &TPreferences::overrideOS);
  static_cast<QVBoxLayout *>(tsSystem->layout())->addStretch(1);
}

void TfrmPrefs::BuildSecurityPage() {
  tsSecurity = AddPage("tsSecurity", QStringLiteral("Security"));
  AddFlags(tsSecurity, "Security");
  static_cast<QVBoxLayout *>(tsSecurity->layout())->addStretch(1);
}

void TfrmPrefs::BuildBlockingPage() {
  tsBlocking = AddPage("tsBlocking", QStringLiteral("Blocking"));
  auto *layout = static_cast<QVBoxLayout *>(tsBlocking->layout());
  // Builds label, list and "Unblock" button for one TBlockList member, and returns the list and
  // the button for the caller's members.
  auto addList = [this, layout](const char *name, const QString &caption, const char *button,
                                TBlockList TPreferences::*field) {
    auto *label = new QLabel(caption, tsBlocking);
    label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name));
    QListWidget *list = MakeTextList(tsBlocking, name, caption);
    label->setBuddy(list);
    QPushButton *remove = MakeButton(tsBlocking, button, QStringLiteral("Unblock"));
    remove->setAccessibleName(QStringLiteral("Unblock from ") + caption);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(remove);
    // Unblocking acts on the current item and does nothing without one.
    connect(remove, &QPushButton::clicked, this, [this, list, field] {
      const QListWidgetItem *item = list->currentItem();
      if (!item)
        return;
      // For the user block list the host does the unblocking when it has a callback, and both
      // lists are then rebuilt from the preferences.
      if (field == &TPreferences::blockList && UnblockUser) {
        UnblockUser(item->text());
        FillBlockLists();
        return;
      }
      // If the list refuses the name, the row stays.
      if (!(preferences_.*field).Unblock(item->text()))
        return;
      // Copied before the item is deleted on the next line.
      const QString name = item->text();
      delete list->takeItem(list->row(item));
      if (field == &TPreferences::avatarBlockList && OnAvatarUnblocked)
        OnAvatarUnblocked(name);
    });
    return std::pair{list, remove};
  };
  std::tie(liBlock, btnUnblock) =
      addList("liBlock", QStringLiteral("Blocked users"), "btnUnblock", &TPreferences::blockList);
  std::tie(liAvatarBlock, btnAvatarUnblock) =
      addList("liAvatarBlock", QStringLiteral("Users whose avatars are hidden"), "btnAvatarUnblock",
              &TPreferences::avatarBlockList);
  // Needs both lists, so it follows both addList calls.
  FillBlockLists();
  AddFlags(tsBlocking, "Blocking");
  edLoudBlock = AddTextEdit(tsBlocking, "edLoudBlock", QStringLiteral("Block announcement:"),
                            &TPreferences::loudBlockMsg);
  edLoudUnblock = AddTextEdit(tsBlocking, "edLoudUnblock", QStringLiteral("Unblock announcement:"),
                              &TPreferences::loudUnblockMsg);
}

// Rebuilds both lists from the preference lists, so any selection is lost.
void TfrmPrefs::FillBlockLists() {
  liBlock->clear();
  liBlock->addItems(preferences_.blockList.Names());
  liAvatarBlock->clear();
  liAvatarBlock->addItems(preferences_.avatarBlockList.Names());
}

void TfrmPrefs::BuildConnectionPage() {
  tsConnection = AddPage("tsConnection", QStringLiteral("Connection"));
  auto *layout = static_cast<QVBoxLayout *>(tsConnection->layout());
  // Ports are stored as text in TSettings. Each edit writes only while settings exist and its text
  // passes the validator.
  auto addPort = [this, layout](const char *name, const QString &caption,
                                QString TSettings::*field) {
    auto *label = new QLabel(caption, tsConnection);
    label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name));
    auto *edit = new QLineEdit(tsConnection);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(caption);
    // A port is 1 to 65535; the value changes only while the text is one.
    edit->setValidator(new QIntValidator(1, 65535, edit));
    label->setBuddy(edit);
    // The window's eventFilter puts the stored port back when focus leaves with unacceptable text.
    edit->installEventFilter(this);
    layout->addWidget(label);
    layout->addWidget(edit);
    connect(edit, &QLineEdit::textEdited, this, [this, edit, field](const QString &text) {
      // Empty text is not acceptable, so clearing the box leaves the last valid port in the
      // settings.
      if (!settings_ || !edit->hasAcceptableInput())
        return;
      // The text is stored as QString::number of its value.
      settings_->*field = QString::number(text.toInt());
      if (OnConnectionChanged)
        OnConnectionChanged();
    });
    return edit;
  };
  edCallPort = addPort("edCallPort", QStringLiteral("Call port:"), &TSettings::callPort);
  edFTPort = addPort("edFTPort", QStringLiteral("File transfer port:"), &TSettings::ftPort);
  // Each switch writes its TSettings flag and notifies the host, but only while settings are set.
  auto addSwitch = [this, layout](const char *name, const QString &caption,
                                  bool TSettings::*field) {
    auto *box = new QCheckBox(caption, tsConnection);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
      if (!settings_)
        return;
      settings_->*field = on;
      if (OnConnectionChanged)
        OnConnectionChanged();
    });
    return box;
  };
  cbStaticPorts =
      addSwitch("cbStaticPorts", QStringLiteral("Force Ports Static"), &TSettings::staticPorts);
  cbUPnP = addSwitch("cbUPnP", QStringLiteral("Enable UPnP Port Mapping"), &TSettings::upnp);
  layout->addStretch(1);
  // Runs during construction, while settings_ is unset, so these controls only get disabled here.
  ShowConnection();
}

// A port box left with a text that is no port shows the port in use again.
bool TfrmPrefs::eventFilter(QObject *watched, QEvent *event) {
  // Only focus loss on the two port edits is handled. setText does not emit textEdited, so the
  // restored text is not written again. The event is always passed on.
  if (event->type() == QEvent::FocusOut && (watched == edCallPort || watched == edFTPort)) {
    auto *edit = static_cast<QLineEdit *>(watched);
    if (settings_ && !edit->hasAcceptableInput())
      edit->setText(edit == edCallPort ? settings_->callPort : settings_->ftPort);
  }
  return QWidget::eventFilter(watched, event);
}

// A null pointer detaches the settings and disables the skin and connection controls. The skin
// list is refilled with the stored skin under blocked signals, so nothing is applied here.
void TfrmPrefs::SetSettings(TSettings *settings) {
  settings_ = settings;
  for (QWidget *control :
       std::initializer_list<QWidget *>{lbSkins, btnSetDefaultSkin, btnRefreshSkins})
    control->setEnabled(settings_ != nullptr);
  FillSkins(settings_ ? settings_->skin : QString());
  ShowConnection();
}

// The connection controls show the settings without changing them.
void TfrmPrefs::ShowConnection() {
  for (QWidget *control :
       std::initializer_list<QWidget *>{edCallPort, edFTPort, cbStaticPorts, cbUPnP})
    control->setEnabled(settings_ != nullptr);
  if (!settings_)
    return;
  // Blocked because setChecked emits toggled, which would otherwise write back and call
  // OnConnectionChanged.
  const QSignalBlocker b1(edCallPort), b2(edFTPort), b3(cbStaticPorts), b4(cbUPnP);
  edCallPort->setText(settings_->callPort);
  edFTPort->setText(settings_->ftPort);
  cbStaticPorts->setChecked(settings_->staticPorts);
  cbUPnP->setChecked(settings_->upnp);
}

void TfrmPrefs::BuildAlertsPage() {
  tsAlerts = AddPage("tsAlerts", QStringLiteral("Alerts"));
  auto *layout = static_cast<QVBoxLayout *>(tsAlerts->layout());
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

  // Filled before the connections, so building the rows writes nothing.
  FillSounds();
  connect(cliSounds, &QListWidget::currentRowChanged, this, &TfrmPrefs::SelectSound);
  // itemChanged carries check-state changes, including those made by SetAllEnabled, into the
  // sound's enabled flag; the event comes from the row data.
  connect(cliSounds, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    const int event = item->data(kEventRole).toInt();
    if (TAlertSound *sound = preferences_.alertSounds.Find(event))
      sound->enabled = item->checkState() == Qt::Checked;
  });
  connect(btnLoadSound, &QPushButton::clicked, this, &TfrmPrefs::btnLoadSoundClick);
  // One button both plays and stops. It plays only when PlaySound reports success, and SoundEnded
  // or hiding puts it back to "Play Sound".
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
  // The row-change connection already exists, so this shows the first sound's file and its pop-up
  // option.
  cliSounds->setCurrentRow(0);
}

// Only sounds whose text names a known alert event get a row. Signals are blocked so setCheckState
// does not write the enabled flags back.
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

// Gives -1 when the row has no item, as with row -1 for no selection.
int TfrmPrefs::EventOfRow(int row) const {
  const QListWidgetItem *item = cliSounds->item(row);
  return item ? item->data(kEventRole).toInt() : -1;
}

void TfrmPrefs::SelectSound(int row) {
  const int event = EventOfRow(row);
  const TAlertSound *sound = event >= 0 ? preferences_.alertSounds.Find(event) : nullptr;
  edSound->setText(sound ? sound->file : QString());
  const QString option = event >= 0 ? QString::fromLatin1(PopupOptionOf(event)) : QString();
  // Example: an event keyed "Buzz" shows only "cbShakeWindowBuzz"; events without a pop-up option
  // hide all four.
  for (QCheckBox *box :
       {cbPopupContactOnline, cbPopupContactOffline, cbPopupContactPM, cbShakeWindowBuzz})
    box->setVisible(box->objectName() == option);
}

// Each setCheckState emits itemChanged, which writes the matching sound's enabled flag.
void TfrmPrefs::SetAllEnabled(bool on) {
  for (int row = 0; row < cliSounds->count(); ++row)
    cliSounds->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Nothing happens without a selected sound or a chooser.
void TfrmPrefs::btnLoadSoundClick() {
  const int event = EventOfRow(cliSounds->currentRow());
  TAlertSound *sound = event >= 0 ? preferences_.alertSounds.Find(event) : nullptr;
  if (!sound || !ChooseSoundFile)
    return;
  // The dialog starts in the folder of the current file, else in "Alerts".
  const QString folder = sound->file.isEmpty() ? ProgramFile(QStringLiteral("Alerts"))
                                               : QFileInfo(sound->file).absolutePath();
  const QString chosen = ChooseSoundFile(folder);
  // A cancelled dialog, or a path that is not an existing regular file, leaves the sound
  // unchanged.
  if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
    return;
  sound->file = chosen;
  edSound->setText(chosen);
}

void TfrmPrefs::SoundEnded() {
  ShowPlaying(false);
}

void TfrmPrefs::ShowPlaying(bool playing) {
  // Kept in step with the button text; the play button's handler reads it to choose between
  // stopping and playing.
  playing_ = playing;
  btnPlaySound->setText(playing ? QStringLiteral("Stop Sound") : QStringLiteral("Play Sound"));
}

void TfrmPrefs::showEvent(QShowEvent *event) {
  // The lists as they stand now: names are blocked from the room meanwhile.
  FillBlockLists();
  QWidget::showEvent(event);
}

// Every hide stops playback, resets the play button and saves the preferences to the program
// folder. OnSaved receives whether the save succeeded, and closing through the Close button or the
// window takes this path.
void TfrmPrefs::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (playing_ && StopSound)
    StopSound();
  ShowPlaying(false);
  const bool saved = preferences_.Save(ProgramFolder());
  if (OnSaved)
    OnSaved(saved);
}
