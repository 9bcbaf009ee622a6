/*
 * Builds the room's extra dialogs and tool windows in code and wires their buttons to accept,
 * reject or close. Each widget gets an object name and an accessible name. The four dialogs are
 * filled by setters and read back through getters or their public fields after the caller runs
 * them. AddDialogButtons gives each of them the same right-aligned button row. The three web
 * windows follow one pattern: Open or ShowLink stores what to load, shows the window and restarts
 * a one-shot timer whose callback loads only while the window is visible, and closeEvent disables
 * that timer and resets the view.
 */
#include "rooms/ui/FRoomExtrasWindows.h"

#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayScript.h"
#include "platform/CClock.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/UDisplayPictures.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "OK" and "Cancel" (or the given captions) at the foot of a dialog.
QPushButton *AddDialogButtons(QDialog *dialog, QBoxLayout *layout, const char *okName,
                              const QString &okCaption) {
  // The stretch added before the two buttons pushes them to the right edge of the row.
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton *ok = MakeButton(dialog, okName, okCaption);
  QPushButton *cancel = MakeButton(dialog, "btnCancel", QStringLiteral("Cancel"));
  // As the default button, the OK button (whatever its caption) is pressed by Return anywhere in
  // the dialog.
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  // accept and reject close the dialog and set its result, so a caller of exec() can tell the OK
  // button from Cancel.
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Returned so a dialog can keep its main button, as TfrmInvite and TfrmInvited do.
  return ok;
}

// The object name allows lookups by name and the accessible name serves screen readers; the caller
// places the edit in a layout.
QLineEdit *MakeEdit(QWidget *parent, const char *name, const QString &accessibleName) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setAccessibleName(accessibleName);
  return edit;
}

} // namespace

TfrmButtons::TfrmButtons(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmButtons"));
  setWindowTitle(QStringLiteral("Button"));
  CloseWithEscape(this);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  edName = MakeEdit(this, "edName", QStringLiteral("Button Name:"));
  edCommand = MakeEdit(this, "edCommand", QStringLiteral("Button Command:"));
  form->addRow(QStringLiteral("Button Name:"), edName);
  form->addRow(QStringLiteral("Button Command:"), edCommand);
  layout->addLayout(form);
  cbAutoSend = new QCheckBox(QStringLiteral("Automatically Send To Chat When Clicked"), this);
  cbAutoSend->setObjectName(QStringLiteral("cbAutoSend"));
  cbAutoSend->setAccessibleName(cbAutoSend->text());
  // A new button starts with auto send on; SetButton overwrites this when an existing button is
  // edited.
  cbAutoSend->setChecked(true);
  layout->addWidget(cbAutoSend);
  AddDialogButtons(this, layout, "btnOK", QStringLiteral("OK"));
}

// Copies an existing button into the three fields so the dialog edits it rather than starting
// blank.
void TfrmButtons::SetButton(const TMarroButton &button) {
  edName->setText(button.name);
  edCommand->setText(button.command);
  cbAutoSend->setChecked(button.autoSend);
}

TMarroButton TfrmButtons::Button() const {
  // Only the name is trimmed; the command keeps its spaces exactly as typed, and an empty name is
  // returned as it is.
  return {edName->text().trimmed(), edCommand->text(), cbAutoSend->isChecked()};
}

TfrmAutoGreet::TfrmAutoGreet(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAutoGreet"));
  setWindowTitle(QStringLiteral("Auto Greet Settings"));
  CloseWithEscape(this);
  auto *layout = new QVBoxLayout(this);
  auto *prompt =
      new QLabel(QStringLiteral(" Enter your auto greet message using <username> for the user's "
                                "name.."),
                 this);
  // Plain text makes the "<username>" in the prompt show literally instead of possibly being taken
  // as a rich-text tag.
  prompt->setTextFormat(Qt::PlainText);
  layout->addWidget(prompt);
  edMessage = new QPlainTextEdit(this);
  edMessage->setObjectName(QStringLiteral("edMessage"));
  edMessage->setAccessibleName(QStringLiteral("Auto greet message"));
  layout->addWidget(edMessage);
  AddDialogButtons(this, layout, "btnSave", QStringLiteral("Save"));
}

TfrmInvite::TfrmInvite(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInvite"));
  setWindowTitle(QStringLiteral("Invite User"));
  CloseWithEscape(this);
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(QStringLiteral(" Invite User To Chat.."), this);
  title->setTextFormat(Qt::PlainText);
  layout->addWidget(title);
  lstContacts = MakeTextList(this, "lstContacts", QStringLiteral("Contacts"));
  layout->addWidget(lstContacts, 1);
  auto *form = new QFormLayout;
  edUser = MakeEdit(this, "edUser", QStringLiteral("User:"));
  form->addRow(QStringLiteral("User:"), edUser);
  layout->addLayout(form);
  btnInvite = AddDialogButtons(this, layout, "btnInvite", QStringLiteral("Invite"));
  // Selecting a contact only copies its name into the User box, so the box can still be edited or
  // filled with a name that is not listed.
  connect(lstContacts, &QListWidget::currentTextChanged, edUser, &QLineEdit::setText);
  // A double click both fills the box and accepts, so it works like pressing Invite on that
  // contact.
  connect(lstContacts, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    edUser->setText(item->text());
    accept();
  });
}

void TfrmInvite::SetContacts(const QStringList &names) {
  lstContacts->clear();
  lstContacts->addItems(names);
  // Clearing the box after refilling the list drops a name left over from an earlier use of the
  // dialog.
  edUser->clear();
}

QString TfrmInvite::User() const {
  // Trimmed so that spaces around a typed or pasted name do not reach the caller; the result is
  // empty when nothing was entered.
  return edUser->text().trimmed();
}

TfrmInvited::TfrmInvited(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInvited"));
  setWindowTitle(QStringLiteral("Chat Invitation"));
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(QStringLiteral("You have been invited to join a chat room.."), this);
  title->setTextFormat(Qt::PlainText);
  layout->addWidget(title);
  auto *form = new QFormLayout;
  edInviter = MakeEdit(this, "edInviter", QStringLiteral("Invited By:"));
  edRoom = MakeEdit(this, "edRoom", QStringLiteral("To Room:"));
  // Both fields only display what SetInvitation writes into them.
  edInviter->setReadOnly(true);
  edRoom->setReadOnly(true);
  form->addRow(QStringLiteral("Invited By:"), edInviter);
  form->addRow(QStringLiteral("To Room:"), edRoom);
  layout->addLayout(form);
  btnJoin = AddDialogButtons(this, layout, "btnJoin", QStringLiteral("Join"));
}

void TfrmInvited::SetInvitation(const QString &inviter, const QString &room) {
  edInviter->setText(inviter);
  edRoom->setText(room);
}

TfrmAvatars::TfrmAvatars(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmAvatars"));
  setWindowTitle(QStringLiteral("Avatars"));
  CloseWithEscape(this);
  resize(420, 360);
  auto *layout = new QVBoxLayout(this);
  view = new THtmlView(this);
  view->setObjectName(QStringLiteral("wbAvatars"));
  view->setAccessibleName(QStringLiteral("Avatar catalogue"));
  layout->addWidget(view, 1);
  auto *row = new QHBoxLayout;
  QPushButton *useNone = MakeButton(this, "btnUseNone", QStringLiteral("Use None"));
  QPushButton *btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  row->addWidget(useNone);
  row->addStretch(1);
  row->addWidget(btnClose);
  layout->addLayout(row);
  // A navigation inside the catalogue is handed to OnLink; when no owner has set it, nothing
  // happens.
  view->OnNavigate = [this](const QUrl &url) {
    if (OnLink)
      OnLink(url);
  };
  connect(useNone, &QPushButton::clicked, this, [this] {
    if (OnUseNone)
      OnUseNone();
    // Reporting comes before close, and closing runs closeEvent, which stops the pending load and
    // blanks the view.
    close();
  });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // One second after Open, the catalogue loads. The isVisible check skips the load if the window
  // was hidden within that second, which closeEvent alone would not catch.
  tiLoad_ = SystemClock().CreateOneShotTimer(1000, [this] {
    if (isVisible())
      view->LoadUrl(catalogue_);
  });
}

// Defined here, where TTimer is a complete type, so the unique_ptr can destroy the timer.
TfrmAvatars::~TfrmAvatars() = default;

void TfrmAvatars::Open(const QUrl &catalogue) {
  catalogue_ = catalogue;
  // The blank view gets the page a moment after the window shows.
  show();
  raise();
  // The timer's callback reads catalogue_ when it fires, not when it was started, so it loads the
  // address stored by the latest Open.
  tiLoad_->Restart();
}

void TfrmAvatars::closeEvent(QCloseEvent *event) {
  // Disabling the timer first keeps a pending load from filling a closing window; blanking the
  // view then drops the catalogue page.
  tiLoad_->SetEnabled(false);
  view->LoadBlank();
  QWidget::closeEvent(event);
}

TfrmYouTube::TfrmYouTube(const QString &programFolder, QWidget *parent)
    : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmYouTube"));
  setWindowTitle(QStringLiteral("You Tube Viewer"));
  resize(480, 400);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view = new THtmlView(this);
  view->setObjectName(QStringLiteral("wbYouTube"));
  view->setAccessibleName(QStringLiteral("Video"));
  layout->addWidget(view);
  // The video is shown through a chat display in this view; its page is loaded once here so that
  // page exists before any link is shown.
  display_ = new TChatDisplay(view, programFolder, this);
  display_->LoadDisplayPage(false, false);
  // Links in the display other than the hide link are ignored by this window.
  display_->OnLinkClick = [this](const QString &address) {
    // The video's own "Hide" link.
    if (address.trimmed().startsWith(QLatin1String("youtube:y")))
      close();
  };
  // The embed follows kEmbedDelayMs (700 ms) after ShowLink, and only while the window is still
  // visible.
  tiEmbed_ = SystemClock().CreateOneShotTimer(kEmbedDelayMs, [this] {
    if (isVisible())
      display_->ShowVideo(link_, true);
  });
}

TfrmYouTube::~TfrmYouTube() = default;

bool TfrmYouTube::ShowLink(const QString &link) {
  // A link that VideoId finds nothing in is refused before link_ changes or the window opens.
  if (!VideoId(link))
    return false;
  link_ = link;
  show();
  raise();
  // The callback reads link_ when it fires, so the embed shows the link of the latest ShowLink.
  tiEmbed_->Restart();
  return true;
}

void TfrmYouTube::closeEvent(QCloseEvent *event) {
  // Stopping the timer first keeps a late embed from putting a video back into the page that is
  // about to be reset.
  tiEmbed_->SetEnabled(false);
  display_->LoadDisplayPage(false, false); // the video stops with its page
  QWidget::closeEvent(event);
}

TfrmMultiDisplayPic::TfrmMultiDisplayPic(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmMultiDisplayPic"));
  setWindowTitle(QStringLiteral("View All Display Pictures"));
  resize(520, 420);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view = new THtmlView(this);
  view->setObjectName(QStringLiteral("wbPictures"));
  view->setAccessibleName(QStringLiteral("Display pictures"));
  layout->addWidget(view);
  // Only links that NameOfPictureLink maps to a name reach OnMember; other clicks are dropped. The
  // link is passed in its fully encoded text form.
  view->OnNavigate = [this](const QUrl &url) {
    if (const std::optional<QString> name = NameOfPictureLink(url.toString(QUrl::FullyEncoded)))
      if (OnMember)
        OnMember(*name);
  };
  // The page is loaded kPageDelayMs (1000 ms) after Open, and only while the window is visible.
  tiPage_ = SystemClock().CreateOneShotTimer(kPageDelayMs, [this] {
    // page_ and base_ are read when the timer fires, so the latest Open wins; base_ is given to
    // the view as the page's base address.
    if (isVisible())
      view->LoadHtml(page_, base_);
  });
}

TfrmMultiDisplayPic::~TfrmMultiDisplayPic() = default;

void TfrmMultiDisplayPic::Open(const QString &page, const QUrl &base) {
  page_ = page;
  base_ = base;
  // The view is reset and gets the page a moment after the window shows.
  show();
  raise();
  // Unlike the avatar window, the view is blanked at once, so an earlier page does not stay on
  // screen during the delay.
  view->LoadBlank();
  tiPage_->Restart();
}

void TfrmMultiDisplayPic::closeEvent(QCloseEvent *event) {
  // Stopping the timer first keeps a late load from refilling the view of a closing window.
  tiPage_->SetEnabled(false);
  view->LoadBlank();
  QWidget::closeEvent(event);
}
