/*
 * Builds the advanced display window. It has a sample button per display style, split into a posts
 * column and a member-list column, plus the two movement templates and Defaults and Close. Every
 * edit writes straight into the TDisplayStyles store held by reference. ShowStyles then redraws
 * all controls from the store, and OnStylesChanged is called. Hiding the window writes the store
 * to its file and reports the result through OnSaved. The font dialog and the yes/no question run
 * through replaceable hooks, which the constructor sets to real dialogs.
 */
#include "settings/ui/FAdvDisp.h"

#include "common/ui/UDesktopColours.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "settings/ui/FFont.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The caption of each style's sample, in the order of the store.
const char *const kCaptions[kDisplayStyleCount] = {
    "Default Font",     "Your Username",    "Other Username",        "Username Entering",
    "Username Leaving", "Enters / Leaves ", "System Message",        "Your Username",
    "Other Username",   "Contact Username", "Room Creator Username", "Gaming Username",
    "Admin Username"};

// The styles of posts come first, then the six of the member list.
constexpr int kFirstListStyle = int(TDisplayStyleId::ListYourUsername);

// Plain text format keeps a caption from being read as markup.
QLabel *MakePlainLabel(QWidget *parent, const char *name, const QString &text) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

} // namespace

TfrmAdvDisp::TfrmAdvDisp(TDisplayStyles &styles, QString fileName, QWidget *parent)
    : QWidget(parent, Qt::Window), styles_(styles), fileName_(std::move(fileName)) {
  setObjectName(QStringLiteral("frmAdvDisp"));
  setWindowTitle(QStringLiteral("Advanced Display Customisation"));
  CloseWithEscape(this);
  // These defaults can be replaced after construction, for instance to answer without a dialog.
  // Without EditStyle no style can be edited, and without Confirm Defaults does nothing.
  EditStyle = [this](const TDisplayStyle &current) {
    TfrmFont dialog(this);
    return dialog.Edit(current);
  };
  Confirm = [this](const QString &question) {
    return AskYesNo(this, QStringLiteral("Kivora Messenger"), question);
  };

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(MakePlainLabel(
      this, "lblTitle",
      QStringLiteral("Set up the Kivora Messenger advanced display configuration in depth")));
  layout->addWidget(
      MakePlainLabel(this, "lblHint", QStringLiteral("(click an item to modify it)")));
  auto *columns = new QHBoxLayout;
  auto *postItems = new QGroupBox(QStringLiteral("Private Message and Chat Items.."), this);
  postItems->setObjectName(QStringLiteral("gbChatItems"));
  auto *listItems = new QGroupBox(QStringLiteral("Chat User List Items.."), this);
  listItems->setObjectName(QStringLiteral("gbListItems"));
  auto *postLayout = new QVBoxLayout(postItems);
  auto *listLayout = new QVBoxLayout(listItems);
  // Index i is also the TDisplayStyleId, so the captions, the samples array and the store share
  // one order. Styles before kFirstListStyle go to the posts column, the rest to the list column.
  for (int i = 0; i < kDisplayStyleCount; ++i) {
    QWidget *group = i < kFirstListStyle ? postItems : listItems;
    const QString section = TDisplayStyles::SectionName(TDisplayStyleId(i));
    auto *sample = new QPushButton(QString::fromLatin1(kCaptions[i]), group);
    // Each sample takes its style's section name from the store as its object name.
    sample->setObjectName(section);
    sample->setFlat(true);
    // The caption is trimmed because "Enters / Leaves " ends in a space. List styles get a suffix
    // so that the two "Your Username" buttons have different spoken names.
    sample->setAccessibleName(
        QStringLiteral("Modify ") + QString::fromLatin1(kCaptions[i]).trimmed() +
        (i < kFirstListStyle ? QString() : QStringLiteral(" in the user list")));
    // i is captured by value, so each button edits its own style.
    connect(sample, &QPushButton::clicked, this, [this, i] { EditStyleOf(TDisplayStyleId(i)); });
    (i < kFirstListStyle ? postLayout : listLayout)->addWidget(sample);
    samples[size_t(i)] = sample;
  }
  postLayout->addStretch(1);
  listLayout->addStretch(1);
  columns->addWidget(postItems);
  columns->addWidget(listItems);
  layout->addLayout(columns);

  auto *movement = new QGroupBox(QStringLiteral("Enters / Leaves Messages.."), this);
  movement->setObjectName(QStringLiteral("gbMovement"));
  auto *movementLayout = new QVBoxLayout(movement);
  auto addTemplate = [this, movement, movementLayout](const char *labelName, const QString &caption,
                                                      const char *name) {
    QLabel *label = MakePlainLabel(movement, labelName, caption);
    auto *edit = new QLineEdit(movement);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(caption);
    label->setBuddy(edit);
    movementLayout->addWidget(label);
    movementLayout->addWidget(edit);
    return edit;
  };
  edEnters = addTemplate("lblEnters", QStringLiteral("Enters Message:"), "edEnters");
  edLeaves = addTemplate("lblLeaves", QStringLiteral("Leaves Message:"), "edLeaves");
  movementLayout->addWidget(MakePlainLabel(
      movement, "lblMovementHint", QStringLiteral("(<username> is replaced with chatter)")));
  layout->addWidget(movement);
  // The templates are read live by the rooms.
  connect(edEnters, &QLineEdit::textEdited, this,
          [this](const QString &text) { styles_.SetEntersTemplate(text); });
  // textEdited fires only for typing, not for the setText calls in ShowStyles, so refreshing the
  // controls never writes back into the store.
  connect(edLeaves, &QLineEdit::textEdited, this,
          [this](const QString &text) { styles_.SetLeavesTemplate(text); });

  btnDefaults = MakeButton(this, "btnDefaults", QStringLiteral("Defaults"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnDefaults);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnDefaults, &QPushButton::clicked, this, &TfrmAdvDisp::btnDefaultsClick);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // ShowStyles runs last, once every sample and both line edits exist.
  ShowStyles();
}

void TfrmAdvDisp::ShowStyles() {
  for (int i = 0; i < kDisplayStyleCount; ++i) {
    const TDisplayStyle &style = styles_.Style(TDisplayStyleId(i));
    // The style's size is used as a point size. Bold, italic and underline follow its flags.
    QFont font(style.face, style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    QPushButton *sample = samples[size_t(i)];
    sample->setFont(font);
    // Each sample stands on the displays' own page colour, as its lines will,
    // so a dark style stays readable on a dark desktop too.
    sample->setStyleSheet(
        QStringLiteral(
            "color: %1; background-color: %2; border: none; padding: 2px; text-align: left")
            .arg(style.colour.name(), QLatin1String(kDisplayPageColour)));
  }
  edEnters->setText(styles_.EntersTemplate());
  edLeaves->setText(styles_.LeavesTemplate());
}

void TfrmAdvDisp::EditStyleOf(TDisplayStyleId id) {
  // With no hook, or when the dialog is cancelled, the store and the controls stay as they were.
  if (!EditStyle)
    return;
  const std::optional<TDisplayStyle> chosen = EditStyle(styles_.Style(id));
  if (!chosen)
    return;
  styles_.SetStyle(id, *chosen);
  ShowStyles();
  StylesChanged();
}

void TfrmAdvDisp::btnDefaultsClick() {
  // A missing Confirm hook counts as "no", so nothing is reset.
  if (!Confirm ||
      !Confirm(QStringLiteral("Are you sure you want to reset back to default settings?")))
    return;
  styles_.ResetToDefaults();
  ShowStyles();
  StylesChanged();
}

void TfrmAdvDisp::StylesChanged() {
  if (OnStylesChanged)
    OnStylesChanged();
}

void TfrmAdvDisp::hideEvent(QHideEvent *event) {
  // This runs on every hide, whether from Close or any other way the window goes. The file is
  // written each time and listeners are told even when nothing changed.
  QWidget::hideEvent(event);
  const bool saved = styles_.Save(fileName_);
  if (OnSaved)
    OnSaved(saved);
  StylesChanged();
}
