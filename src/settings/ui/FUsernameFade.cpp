/*
 * Builds the username effects dialog over formatting values held by reference. The constructor
 * copies the values into the widgets and keeps the two swatch colours in from_ and to_; choosing a
 * picture item recomputes the sample's picture and text colour. done, which every way of closing
 * passes through, writes every value back and then calls OnClosed. Ticking the fade box unticks
 * the picture box and the other way round, and a pointer release on the unticked shadow box also
 * opens the shadow editor.
 */
#include "settings/ui/FUsernameFade.h"

#include "common/UColour.h"
#include "common/UFiles.h"
#include "common/ui/UWidgets.h"
#include "settings/UDisplayEffects.h"
#include "settings/ui/UTranslateWindow.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TfrmUsernameFade::TfrmUsernameFade(TFormattingSettings &values, QString programFolder,
                                   QWidget *parent)
    : QDialog(parent), values_(values), programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("frmUsernameFade"));
  setWindowTitle(QStringLiteral("Username Effects"));
  // The default chooser runs the Qt colour dialog, which returns an invalid colour when cancelled.
  ChooseColour = [this](const QColor &current) {
    return QColorDialog::getColor(current, this, QStringLiteral("Set color"));
  };

  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(QStringLiteral("Fade your username from one colour to another, or "
                                          "select a background image for it.."),
                           this);
  title->setObjectName(QStringLiteral("lblTitle"));
  title->setWordWrap(true);
  layout->addWidget(title);
  auto *grid = new QGridLayout;
  // Puts the label at the given column of row 0 and its button in the next column; the accessible
  // name drops the caption's last character, so "From:" gives "From colour".
  auto swatch = [this, grid](const char *labelName, const QString &caption, const char *name,
                             int column) {
    auto *label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(labelName));
    auto *button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(caption.chopped(1) + QStringLiteral(" colour"));
    button->setFixedSize(48, 24);
    label->setBuddy(button);
    grid->addWidget(label, 0, column);
    grid->addWidget(button, 0, column + 1);
    return button;
  };
  shpFrom = swatch("lblFrom", QStringLiteral("From:"), "shpFrom", 0);
  shpTo = swatch("lblTo", QStringLiteral("To:"), "shpTo", 2);
  layout->addLayout(grid);
  cbUseFade = new QCheckBox(QStringLiteral("Use this username fade"), this);
  cbUseFade->setObjectName(QStringLiteral("cbUseFade"));
  layout->addWidget(cbUseFade);
  auto *pictureLabel = new QLabel(QStringLiteral("Or select a background image for it:"), this);
  pictureLabel->setObjectName(QStringLiteral("lblPicture"));
  cbPicture = new QComboBox(this);
  cbPicture->setObjectName(QStringLiteral("cbPicture"));
  cbPicture->setAccessibleName(QStringLiteral("Background image"));
  // Item index equals picture number: index 0 is "None", and items 1 to kNamePictureCount show
  // their number, so currentIndex is the number and currentText its text.
  cbPicture->addItem(QStringLiteral("None"));
  for (int n = 1; n <= kNamePictureCount; ++n)
    cbPicture->addItem(QString::number(n));
  pictureLabel->setBuddy(cbPicture);
  layout->addWidget(pictureLabel);
  layout->addWidget(cbPicture);
  lblSample = new QLabel(QStringLiteral("sample_username_for_background_image_here"), this);
  lblSample->setObjectName(QStringLiteral("lblSample"));
  lblSample->setAccessibleName(QStringLiteral("Sample name"));
  lblSample->setTextFormat(Qt::PlainText);
  lblSample->setMinimumHeight(24);
  layout->addWidget(lblSample);
  cbUsePicture = new QCheckBox(QStringLiteral("Use this background image"), this);
  cbUsePicture->setObjectName(QStringLiteral("cbUsePicture"));
  layout->addWidget(cbUsePicture);
  cbShadow = new QCheckBox(QStringLiteral("Use a background shadow"), this);
  cbShadow->setObjectName(QStringLiteral("cbShadow"));
  cbShadow->installEventFilter(this);
  layout->addWidget(cbShadow);
  btnDone = MakeButton(this, "btnDone", QStringLiteral("Done"));
  layout->addWidget(btnDone, 0, Qt::AlignRight);

  // The messenger's values.
  ShowColour(shpFrom, values_.usernameFadeFrom);
  ShowColour(shpTo, values_.usernameFadeTo);
  cbUseFade->setChecked(values_.usernameFade);
  const std::optional<int> picture = NamePictureNumber(values_.usernameBG);
  // Without a picture number the combo shows "None".
  cbPicture->setCurrentIndex(picture.value_or(0));
  // With the fade on, the picture box starts unticked, so the loaded values never show both boxes
  // ticked.
  cbUsePicture->setChecked(values_.usernameBGOn && !values_.usernameFade);
  cbShadow->setChecked(values_.usernameShadowEnabled);
  // The index was set before the currentIndexChanged connection below exists, so the sample has to
  // be drawn here once.
  ShowPicture();

  connect(shpFrom, &QPushButton::clicked, this, [this] {
    // No chooser or a cancelled dialog gives an invalid colour and the swatch stays as it is.
    const QColor chosen = ChooseColour ? ChooseColour(from_) : QColor();
    if (chosen.isValid())
      ShowColour(shpFrom, chosen);
  });
  connect(shpTo, &QPushButton::clicked, this, [this] {
    const QColor chosen = ChooseColour ? ChooseColour(to_) : QColor();
    if (chosen.isValid())
      ShowColour(shpTo, chosen);
  });
  // The blend and the picture exclude each other.
  connect(cbUseFade, &QCheckBox::toggled, this, [this](bool on) {
    // Unticking a box does nothing to the other, so both may be off; unticking the other box emits
    // toggled(false), which changes nothing, so the handlers do not loop.
    if (on)
      cbUsePicture->setChecked(false);
  });
  connect(cbUsePicture, &QCheckBox::toggled, this, [this](bool on) {
    if (on)
      cbUseFade->setChecked(false);
  });
  connect(cbPicture, &QComboBox::currentIndexChanged, this, [this] { ShowPicture(); });
  connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
  TranslateWindow(this);
}

void TfrmUsernameFade::ShowColour(QPushButton *swatch, const QColor &colour) {
  (swatch == shpFrom ? from_ : to_) = colour;
  swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(ColourToText(colour)));
  swatch->setToolTip(ColourToText(colour));
}

QColor TfrmUsernameFade::SampleTextColour() const {
  // With no picture found the sample text is black.
  if (samplePicture_.isEmpty())
    return QColor(0, 0, 0);
  return TextToColour(NameBackgroundColour(cbPicture->currentIndex()));
}

void TfrmUsernameFade::ShowPicture() {
  const int number = cbPicture->currentIndex();
  // Example: item 3 looks for "IDBackgrounds/3.gif" in any letter case; when the file is missing
  // samplePicture_ stays empty and the sample shows black text with no picture, even though a
  // number is chosen.
  samplePicture_ = number > 0
                       ? FindExistingFileNoCase(programFolder_,
                                                QStringLiteral("IDBackgrounds/%1.gif").arg(number))
                       : QString();
  QString style = QStringLiteral("color: %1;").arg(ColourToText(SampleTextColour()));
  if (!samplePicture_.isEmpty())
    style += QStringLiteral(" background-image: %1;").arg(StyleSheetUrl(samplePicture_));
  lblSample->setStyleSheet(style);
}

bool TfrmUsernameFade::eventFilter(QObject *watched, QEvent *event) {
  // Releasing the pointer on the unticked shadow box opens the editor too.
  if (watched == cbShadow && event->type() == QEvent::MouseButtonRelease &&
      !cbShadow->isChecked() && OpenShadowEditor &&
      cbShadow->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
    OpenShadowEditor();
  return QDialog::eventFilter(watched, event);
}

void TfrmUsernameFade::done(int result) {
  // Accepting, rejecting and Escape all end here, so the values go back whatever closed the
  // dialog.
  values_.usernameFadeFrom = from_;
  values_.usernameFadeTo = to_;
  values_.usernameFade = cbUseFade->isChecked();
  // Index 0 is stored as "None", any other as the picture's number text.
  values_.usernameBG =
      cbPicture->currentIndex() > 0 ? cbPicture->currentText() : QStringLiteral("None");
  values_.usernameBGOn = cbUsePicture->isChecked();
  values_.usernameShadowEnabled = cbShadow->isChecked();
  // OnClosed runs only after every value has been written back.
  if (OnClosed)
    OnClosed();
  QDialog::done(result);
}
