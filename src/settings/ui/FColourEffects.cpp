/*
 * Implements the "Special Effects" dialog, which edits a list of effect colours, the effect kind
 * and named presets, and the TColourPicture widget its colour mixer uses. Three pictures feed
 * SetCurrentColour through OnPick: a hue palette, and saturation and brightness gradients around
 * the current colour. Add Colour copies that colour into the list. Every change to the list or the
 * kind goes through ColoursChanged, which rebuilds the preview. Presets are loaded from the
 * program folder at construction and written on save, on delete and at close. EditColourEffects
 * runs the dialog modally and copies the result into the formatting settings only on OK.
 */
#include "settings/ui/FColourEffects.h"

#include "common/UColour.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "markup/CMarkupWalker.h"
#include "markup/display/CBriskEdit.h"
#include "markup/display/CBriskRC.h"
#include "settings/CSettings.h"
#include "settings/ui/UTranslateWindow.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// The widget is fixed to the picture's size, so a mouse position is also a pixel position in the
// picture.
constexpr int kPictureWidth = 255;
constexpr int kPictureHeight = 254;
// Every marker starts here. The saturation and brightness markers return here after each palette
// pick.
const QPoint kCentre(126, 126);

// Linear mix per channel: t of 0 gives from, 1 gives to, and 0.5 the midpoint.
QColor Mix(const QColor &from, const QColor &to, double t) {
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// A vertical gradient in two halves of 256 bands each: from top to middle,
// then from middle to bottom.
QImage TwoHalfGradient(const QColor &top, const QColor &middle, const QColor &bottom) {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    // Example: rows 0 to 253 map to bands 0 to 511. Row 126 gives band 254, just before the
    // middle. Row 127 gives 256 with t of 0, so the middle colour appears exactly there. Row 253
    // gives 511, t of 1, the bottom colour.
    const int band = y * 511 / (kPictureHeight - 1); // 0..511, both ends shown
    const QColor colour =
        band < 256 ? Mix(top, middle, band / 255.0) : Mix(middle, bottom, (band - 256) / 255.0);
    const QRgb rgb = colour.rgb();
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    std::fill(line, line + kPictureWidth, rgb);
  }
  return image;
}

// The hues across, full saturation at the top to grey at the bottom.
QImage PalettePicture() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  // Example: x from 0 to 254 maps to hue 0 to 359, and y from 0 to 253 maps to saturation 255 down
  // to 0, with lightness fixed at 128. So the top row runs through fully saturated hues and the
  // bottom row is a single grey.
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      image.setPixel(
          x, y,
          QColor::fromHsl(x * 359 / (kPictureWidth - 1), 255 - y * 255 / (kPictureHeight - 1), 128)
              .rgb());
  return image;
}

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text = QString()) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

} // namespace

TColourPicture::TColourPicture(QWidget *parent) : QWidget(parent) {
  setFixedSize(kPictureWidth, kPictureHeight);
  setCursor(Qt::CrossCursor);
}

void TColourPicture::SetPicture(const QImage &picture) {
  picture_ = picture;
  update();
}

void TColourPicture::SetMarker(const QPoint &at) {
  marker_ = at;
  update();
}

QColor TColourPicture::ColourAt(const QPoint &at) const {
  // Points within two pixels of the left or top edge, and points outside the picture, read as
  // black.
  if (at.x() <= 2 || at.y() <= 2 || !picture_.rect().contains(at))
    return QColor(0, 0, 0);
  return picture_.pixelColor(at);
}

void TColourPicture::PickAt(const QPoint &at) {
  // The marker is stored two pixels up and left of the pointer. paintEvent draws its rings from
  // that stored point.
  SetMarker(at - QPoint(2, 2));
  if (OnPick)
    OnPick(ColourAt(at));
}

void TColourPicture::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
  // Two rings, white outside and black inside, keep the marker visible on both light and dark
  // areas.
  painter.setPen(Qt::white);
  painter.drawEllipse(QRect(marker_ - QPoint(3, 3), QSize(8, 8)));
  painter.setPen(Qt::black);
  painter.drawEllipse(QRect(marker_ - QPoint(2, 2), QSize(6, 6)));
}

void TColourPicture::mousePressEvent(QMouseEvent *event) {
  PickAt(event->position().toPoint());
}

void TColourPicture::mouseMoveEvent(QMouseEvent *event) {
  // Movement picks only while the left button is held, so a drag sweeps the colour continuously.
  if (event->buttons() & Qt::LeftButton)
    PickAt(event->position().toPoint());
}

TfoSpecialEffects::TfoSpecialEffects(QString programFolder, const TSmileys &smileys,
                                     QWidget *parent)
    : QDialog(parent), programFolder_(std::move(programFolder)), smileys_(smileys) {
  setObjectName(QStringLiteral("foSpecialEffects"));
  setWindowTitle(QStringLiteral("Special Effects"));
  // The hooks get their defaults before any widget is built. Callers can replace them, for
  // instance to answer without a dialog or to fix the random colours.
  AskText = [this](const QString &title, const QString &prompt,
                   const QString &initial) -> std::optional<QString> {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, title, prompt, QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
  };
  ShowMessage = [this](const QString &text) {
    ShowErrorBox(this, QStringLiteral("Special Effects"), text);
  };
  ChooseColour = [this](const QColor &current) {
    return QColorDialog::getColor(current, this, QStringLiteral("Set color"));
  };
  RandomChannel = [] { return int(QRandomGenerator::global()->bounded(255)); };
  // ImportFadeFile searches the candidate fade files under this folder.
  ImportDrive = WineDriveFolder();

  auto *layout = new QGridLayout(this);
  // The colour list.
  auto *listBox = new QGroupBox(this);
  listBox->setObjectName(QStringLiteral("gbColours"));
  auto *listLayout = new QVBoxLayout(listBox);
  lblColours = MakeLabel(listBox, "lblColours");
  lbColours = MakeTextList(listBox, "lbColours", QStringLiteral("Colours"));
  lblColours->setBuddy(lbColours);
  btnAddColour = MakeButton(listBox, "btnAddColour", QStringLiteral("Add Colour"));
  btnRemoveColour = MakeButton(listBox, "btnRemoveColour", QStringLiteral("Remove Colour"));
  btnClearColours = MakeButton(listBox, "btnClearColours", QStringLiteral("Clear Colours"));
  btnAddRandom = MakeButton(listBox, "btnAddRandom", QStringLiteral("Add Random"));
  listLayout->addWidget(lblColours);
  listLayout->addWidget(lbColours, 1);
  for (QPushButton *button : {btnAddColour, btnRemoveColour, btnClearColours, btnAddRandom})
    listLayout->addWidget(button);
  layout->addWidget(listBox, 0, 0, 2, 1);

  // The mixer.
  auto *mixer = new QGroupBox(QStringLiteral("Colour Mixer"), this);
  mixer->setObjectName(QStringLiteral("gbMixer"));
  auto *mixerLayout = new QHBoxLayout(mixer);
  auto *pictures = new QTabWidget(mixer);
  pictures->setObjectName(QStringLiteral("pcMixer"));
  pictures->setAccessibleName(QStringLiteral("Colour Mixer"));
  imgPalette = new TColourPicture(pictures);
  imgSaturation = new TColourPicture(pictures);
  imgBrightness = new TColourPicture(pictures);
  const std::pair<TColourPicture *, const char *> tabs[] = {
      {imgPalette, "Palette"}, {imgSaturation, "Saturation"}, {imgBrightness, "Brightness"}};
  for (const auto &[picture, caption] : tabs) {
    picture->setObjectName(QStringLiteral("img") + QString::fromLatin1(caption));
    picture->setAccessibleName(QString::fromLatin1(caption));
    pictures->addTab(picture, QString::fromLatin1(caption));
  }
  // Only the palette has a fixed picture. The saturation and brightness pictures depend on the
  // current colour and are drawn at the end of the constructor.
  imgPalette->SetPicture(PalettePicture());
  imgPalette->SetMarker(kCentre);
  imgSaturation->SetMarker(kCentre);
  imgBrightness->SetMarker(kCentre);
  mixerLayout->addWidget(pictures);
  auto *values = new QVBoxLayout;
  shpCurrent = new QPushButton(mixer);
  shpCurrent->setObjectName(QStringLiteral("shpCurrent"));
  shpCurrent->setAccessibleName(QStringLiteral("Set color"));
  shpCurrent->setFixedSize(48, 32);
  btnHex = new QPushButton(mixer);
  btnHex->setObjectName(QStringLiteral("btnHex"));
  btnHex->setFlat(true);
  btnHex->setAccessibleName(QStringLiteral("Modify internal hex"));
  values->addWidget(shpCurrent);
  values->addWidget(btnHex);
  lblR = MakeLabel(mixer, "lblR");
  lblG = MakeLabel(mixer, "lblG");
  lblB = MakeLabel(mixer, "lblB");
  lblH = MakeLabel(mixer, "lblH");
  lblS = MakeLabel(mixer, "lblS");
  lblL = MakeLabel(mixer, "lblL");
  for (QLabel *label : {lblR, lblG, lblB, lblH, lblS, lblL})
    values->addWidget(label);
  values->addStretch(1);
  mixerLayout->addLayout(values);
  layout->addWidget(mixer, 0, 1);

  // The kind and its preview.
  auto *kind = new QGroupBox(QStringLiteral("Effect"), this);
  kind->setObjectName(QStringLiteral("gbEffect"));
  auto *kindLayout = new QVBoxLayout(kind);
  auto *kindRow = new QHBoxLayout;
  auto *kinds = new QButtonGroup(kind);
  const std::pair<QRadioButton **, const char *> radios[] = {
      {&rbBlend, "Blend Colours"}, {&rbAlternate, "Alternate Colours"}, {&rbChunky, "Chunky Alt"}};
  // The names pair with the radios array by position through index.
  const char *names[] = {"rbBlend", "rbAlternate", "rbChunky"};
  int index = 0;
  for (const auto &[radio, caption] : radios) {
    *radio = new QRadioButton(QString::fromLatin1(caption), kind);
    (*radio)->setObjectName(QString::fromLatin1(names[index++]));
    kinds->addButton(*radio);
    kindRow->addWidget(*radio);
  }
  // Blend is the starting kind until SetKind chooses another.
  rbBlend->setChecked(true);
  reBlend = new TBriskEdit(kind);
  reBlend->setObjectName(QStringLiteral("reBlend"));
  reBlend->setAccessibleName(QStringLiteral("Effect preview"));
  reBlend->setReadOnly(true);
  reBlend->setFixedHeight(36);
  kindLayout->addLayout(kindRow);
  kindLayout->addWidget(reBlend);
  layout->addWidget(kind, 1, 1);

  // The presets.
  auto *presetBox = new QGroupBox(
      QStringLiteral(
          "Presets (type a name into the preset field and press save to save to that name)"),
      this);
  presetBox->setObjectName(QStringLiteral("gbPresets"));
  auto *presetRow = new QHBoxLayout(presetBox);
  QLabel *presetLabel = MakeLabel(presetBox, "lblPresetName", QStringLiteral("Present name:"));
  cbPresetName = new QComboBox(presetBox);
  cbPresetName->setObjectName(QStringLiteral("cbPresetName"));
  cbPresetName->setAccessibleName(QStringLiteral("Preset name"));
  cbPresetName->setEditable(true);
  presetLabel->setBuddy(cbPresetName);
  btnSavePreset = MakeButton(presetBox, "btnSavePreset", QStringLiteral("Save"));
  btnDeletePreset = MakeButton(presetBox, "btnDeletePreset", QStringLiteral("Delete"));
  btnSavePreset->setAccessibleName(QStringLiteral("Save preset"));
  btnDeletePreset->setAccessibleName(QStringLiteral("Delete preset"));
  presetRow->addWidget(presetLabel);
  presetRow->addWidget(cbPresetName, 1);
  presetRow->addWidget(btnSavePreset);
  presetRow->addWidget(btnDeletePreset);
  layout->addWidget(presetBox, 2, 0, 1, 2);

  btnImport = MakeButton(this, "btnImport", QStringLiteral("Import"));
  auto *importMenu = new QMenu(btnImport);
  importMenu->setObjectName(QStringLiteral("pmImport"));
  importMenu->setAccessibleName(QStringLiteral("Import colours from"));
  QAction *fromOther = importMenu->addAction(QStringLiteral("Q!Sonet"));
  fromOther->setObjectName(QStringLiteral("miImportQSonet"));
  btnImport->setMenu(importMenu);
  btnOK = MakeButton(this, "btnOK", QStringLiteral("OK"));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnImport);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons, 3, 0, 1, 2);

  connect(btnAddColour, &QPushButton::clicked, this, [this] {
    // Add Colour stops once the list holds kMaxEffectColours entries. The entry added is the
    // mixer's current colour.
    if (lbColours->count() < kMaxEffectColours)
      AddColours({ColourToText(current_)});
  });
  connect(btnRemoveColour, &QPushButton::clicked, this, &TfoSpecialEffects::RemoveColour);
  // The preview is rebuilt for the empty list as well.
  connect(btnClearColours, &QPushButton::clicked, this, [this] {
    lbColours->clear();
    ColoursChanged();
  });
  connect(btnAddRandom, &QPushButton::clicked, this, &TfoSpecialEffects::btnAddRandomClick);
  // Clicking an entry makes it the current colour but leaves the saturation and brightness
  // pictures as they are.
  connect(lbColours, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *item) { SetCurrentColour(TextToColour(item->text())); });
  // A palette pick starts over: both gradients are redrawn around the new colour, and their
  // markers go back to the centre.
  imgPalette->OnPick = [this](const QColor &colour) {
    SetCurrentColour(colour);
    DrawSaturation();
    DrawBrightness();
    imgSaturation->SetMarker(kCentre);
    imgBrightness->SetMarker(kCentre);
  };
  // A saturation pick redraws only the brightness picture, and a brightness pick only the
  // saturation one. The picture being dragged over keeps its colours, so the drag stays
  // consistent.
  imgSaturation->OnPick = [this](const QColor &colour) {
    SetCurrentColour(colour);
    DrawBrightness();
  };
  imgBrightness->OnPick = [this](const QColor &colour) {
    SetCurrentColour(colour);
    DrawSaturation();
  };
  connect(shpCurrent, &QPushButton::clicked, this, [this] {
    const QColor chosen = ChooseColour ? ChooseColour(current_) : QColor();
    if (chosen.isValid())
      SetCurrentColour(chosen);
  });
  connect(btnHex, &QPushButton::clicked, this, &TfoSpecialEffects::btnHexClick);
  for (QRadioButton *radio : {rbBlend, rbAlternate, rbChunky})
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      // toggled also fires for the button turning off. Reacting only to the one turning on renders
      // each change once.
      if (on)
        ColoursChanged();
    });
  // Choosing a known preset replaces the whole list. A name Find does not know leaves the list
  // alone.
  connect(cbPresetName, &QComboBox::activated, this, [this](int row) {
    if (const TColourPresets::TPreset *preset = presets_.Find(cbPresetName->itemText(row))) {
      lbColours->clear();
      AddColours(preset->colours);
    }
  });
  connect(btnSavePreset, &QPushButton::clicked, this, &TfoSpecialEffects::SavePreset);
  connect(btnDeletePreset, &QPushButton::clicked, this, &TfoSpecialEffects::DeletePreset);
  connect(fromOther, &QAction::triggered, this, &TfoSpecialEffects::ImportFadeFile);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Made anew for each opening, the window takes the current language itself.
  TranslateWindow(this);
  // Presets must be loaded before FillPresets lists them. The following calls draw the value
  // labels, both gradients and the preview from the starting colour and the still empty list.
  presets_.Load(programFolder_);
  FillPresets(QString());
  SetCurrentColour(current_);
  DrawSaturation();
  DrawBrightness();
  ColoursChanged();
}

TfoSpecialEffects::~TfoSpecialEffects() = default;

void TfoSpecialEffects::SetColours(const QString &commaText) {
  lbColours->clear();
  // Only the first kMaxEffectColours colours of the text are kept.
  AddColours(ColourListOf(commaText).mid(0, kMaxEffectColours));
}

QString TfoSpecialEffects::ColoursText() const {
  QStringList colours;
  for (int row = 0; row < lbColours->count(); ++row)
    colours << lbColours->item(row)->text();
  // The list comes back comma-joined, the form SetColours reads.
  return colours.join(u',');
}

// Chunky wins over blend. With both false, Alternate is checked.
void TfoSpecialEffects::SetKind(bool blend, bool chunky) {
  (chunky ? rbChunky : blend ? rbBlend : rbAlternate)->setChecked(true);
}

bool TfoSpecialEffects::IsBlend() const {
  return rbBlend->isChecked();
}

bool TfoSpecialEffects::IsChunky() const {
  return rbChunky->isChecked();
}

TEffectKind TfoSpecialEffects::Kind() const {
  // Same precedence as SetKind: chunky first, then blend, then alternate.
  return IsChunky() ? TEffectKind::Chunky : IsBlend() ? TEffectKind::Blend : TEffectKind::Alternate;
}

void TfoSpecialEffects::AddColours(const QStringList &colours) {
  for (const QString &text : colours) {
    // Each text goes through TextToColour and back through ColourToText, so the list holds the
    // normalised form of what was given.
    const QColor colour = TextToColour(text);
    auto *item = new QListWidgetItem(ColourToText(colour), lbColours);
    item->setBackground(colour);
    // Black text on backgrounds with lightness above 128, white text on darker ones.
    item->setForeground(colour.lightness() > 128 ? Qt::black : Qt::white);
  }
  // The preview is rebuilt once after the whole batch, not per colour.
  ColoursChanged();
}

void TfoSpecialEffects::ColoursChanged() {
  lblColours->setText(QStringLiteral("Colours (%1)").arg(lbColours->count()));
  QStringList colours;
  for (int row = 0; row < lbColours->count(); ++row)
    colours << lbColours->item(row)->text();
  // The preview text comes from the kind, the colours in list order and the smiley catalogue, and
  // is kept in previewText_.
  previewText_ = EffectPreviewText(Kind(), colours, smileys_);
  reBlend->clear();
  TBriskRC renderer;
  renderer.BriskEdit = reBlend;
  renderer.Render(previewText_, TRenderSwitches{}, true);
}

// With no entry selected the last one is selected; otherwise the selected one
// goes and the one before it is selected (after the first: the new second).
void TfoSpecialEffects::RemoveColour() {
  const int count = lbColours->count();
  if (count == 0)
    return;
  // An entry counts as selected only when the current item is also selected. A current but
  // unselected item counts as no selection.
  const int row = lbColours->currentItem() && lbColours->currentItem()->isSelected()
                      ? lbColours->currentRow()
                      : -1;
  if (row < 0) {
    // This branch only selects the last entry. Nothing is removed and the preview is not rebuilt.
    lbColours->setCurrentRow(count - 1);
    return;
  }
  delete lbColours->takeItem(row);
  // Example with three entries: removing row 0 selects row 1, the old third. Removing row 2
  // selects row 1. Removing the only entry finds row 1 past the end, so the selection is cleared.
  const int next = row > 0 ? row - 1 : 1;
  if (next < lbColours->count())
    lbColours->setCurrentRow(next);
  else
    lbColours->setCurrentRow(-1);
  ColoursChanged();
}

void TfoSpecialEffects::btnAddRandomClick() {
  const std::optional<QString> amount =
      AskText(QStringLiteral("Amount"), QStringLiteral("Amount of Colours"), QStringLiteral("1"));
  if (!amount)
    return;
  // RandomAmountError gets the typed amount and the current count. Any message it returns is
  // shown, and nothing is added.
  if (const std::optional<QString> error = RandomAmountError(*amount, lbColours->count())) {
    ShowMessage(*error);
    return;
  }
  QStringList colours;
  // Each colour draws three channels, in red, green, blue order.
  for (int n = amount->trimmed().toInt(); n > 0; --n) {
    const int red = RandomChannel();
    const int green = RandomChannel();
    const int blue = RandomChannel();
    colours << ColourToText(QColor(red, green, blue));
  }
  AddColours(colours);
}

void TfoSpecialEffects::SetCurrentColour(const QColor &colour) {
  // The colour is stored as RGB, so the channel labels and name() read RGB values whatever spec
  // the colour came in.
  current_ = colour.toRgb();
  shpCurrent->setStyleSheet(QStringLiteral("background-color: %1").arg(current_.name()));
  btnHex->setText(QStringLiteral("Hex:\n") + ColourToText(current_));
  lblR->setText(QStringLiteral("R: %1").arg(current_.red()));
  lblG->setText(QStringLiteral("G: %1").arg(current_.green()));
  lblB->setText(QStringLiteral("B: %1").arg(current_.blue()));
  const QColor hsl = current_.toHsl();
  // The hue is shown as the hue fraction times 100, clamped at 0 because greys report a negative
  // hue. Example: pure green gives H 33, S 100%, L 50%.
  lblH->setText(QStringLiteral("H: %1").arg(std::lround(std::max(0.0f, hsl.hslHueF()) * 100)));
  lblS->setText(QStringLiteral("S: %1%").arg(std::lround(hsl.hslSaturationF() * 100)));
  lblL->setText(QStringLiteral("L: %1%").arg(std::lround(hsl.lightnessF() * 100)));
}

void TfoSpecialEffects::btnHexClick() {
  const std::optional<QString> text =
      AskText(QStringLiteral("Enter new hex colour value"), QStringLiteral("Modify internal hex"),
              ColourToText(current_));
  // Cancel keeps the current colour. Typed text is trimmed and read by TextToColour.
  if (text)
    SetCurrentColour(TextToColour(text->trimmed()));
}

void TfoSpecialEffects::DrawSaturation() {
  const QColor hsl = current_.toHsl();
  // Greys report hue -1, which is clamped to 0 so fromHsl gets a valid hue. The gradient runs from
  // the same hue fully saturated at the current lightness, through the current colour, to a grey
  // whose three channels equal the lightness.
  const int hue = std::max(0, hsl.hslHue());
  imgSaturation->SetPicture(
      TwoHalfGradient(QColor::fromHsl(hue, 255, hsl.lightness()), current_,
                      QColor(hsl.lightness(), hsl.lightness(), hsl.lightness())));
}

void TfoSpecialEffects::DrawBrightness() {
  // From white through the current colour to black.
  imgBrightness->SetPicture(TwoHalfGradient(Qt::white, current_, Qt::black));
}

void TfoSpecialEffects::FillPresets(const QString &select) {
  // The combo's signals are held while it is refilled.
  const QSignalBlocker block(cbPresetName);
  cbPresetName->clear();
  cbPresetName->addItems(presets_.Names());
  // The name is found without regard to case. An empty select leaves no item chosen and clears the
  // edit text.
  cbPresetName->setCurrentIndex(
      select.isEmpty() ? -1 : cbPresetName->findText(select, Qt::MatchFixedString));
  if (select.isEmpty())
    cbPresetName->setEditText(QString());
}

void TfoSpecialEffects::SavePreset() {
  const QString name = cbPresetName->currentText().trimmed();
  // A blank name saves nothing.
  if (name.isEmpty())
    return;
  QStringList colours;
  for (int row = 0; row < lbColours->count(); ++row)
    colours << lbColours->item(row)->text();
  // The check runs before Store. Only a new name refills the combo, so saving over an existing
  // preset leaves the combo as typed.
  const bool known = presets_.Find(name) != nullptr;
  presets_.Store(name, colours);
  (void)presets_.Save(programFolder_); // written at once; again at close
  if (!known)
    FillPresets(name);
}

void TfoSpecialEffects::DeletePreset() {
  // A name not stored writes nothing and leaves the combo alone.
  if (!presets_.Remove(cbPresetName->currentText().trimmed()))
    return;
  (void)presets_.Save(programFolder_);
  FillPresets(QString());
}

void TfoSpecialEffects::ImportFadeFile() {
  // Candidates are tried in order. Only the first one that is a regular file and opens is read.
  for (const QString &candidate : FadeFileCandidates(ImportDrive)) {
    QFile file(candidate);
    if (!QFileInfo(candidate).isFile() || !file.open(QIODevice::ReadOnly))
      continue;
    const QByteArray bytes = file.readAll();
    // A first readable file that is empty or blank ends the import with no change and no message.
    if (bytes.trimmed().isEmpty())
      return;
    lbColours->clear();
    AddColours(ReadFadeFile(bytes));
    // Imported colours switch the kind to Blend.
    rbBlend->setChecked(true);
    return;
  }
  // The message appears only when no candidate could be opened.
  ShowMessage(QStringLiteral("No Q!Sonet fade file found!"));
}

// done runs for OK and Cancel alike, so the presets are written either way.
void TfoSpecialEffects::done(int result) {
  // The presets are written again when the window closes, once there are any.
  if (!presets_.Names().isEmpty())
    (void)presets_.Save(programFolder_);
  QDialog::done(result);
}

bool EditColourEffects(TFormattingSettings &settings, const QString &programFolder,
                       const TSmileys &smileys, QWidget *parent) {
  TfoSpecialEffects window(programFolder, smileys, parent);
  // Colours and kind are loaded into the dialog before it runs.
  window.SetColours(settings.blendSelection);
  window.SetKind(settings.blend, settings.chunkyBlend);
  // On cancel the settings are untouched and the result is false.
  if (window.exec() != QDialog::Accepted)
    return false;
  settings.blendSelection = window.ColoursText();
  settings.blend = window.IsBlend();
  settings.chunkyBlend = window.IsChunky();
  // OK puts the effect on the user's posts.
  settings.specEff = true;
  return true;
}
