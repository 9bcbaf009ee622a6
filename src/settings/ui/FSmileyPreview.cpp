/*
 * Builds the picker dialog: an HTML view of the smiley page and a Cancel button. Both page
 * navigation and console messages from the page end in LinkClicked, which maps the link to a
 * catalogue entry, hands its code and the tag to OnPicked and accepts the dialog. PickSmiley makes
 * the picker on the stack, places it at the pointer, loads the page a second later and runs it
 * modally. The catalogue is held by reference and must outlive the picker.
 */
#include "settings/ui/FSmileyPreview.h"

#include "common/UFiles.h"
#include "common/ui/UWidgets.h"
#include "markup/CSmileys.h"
#include "settings/USmileyPicker.h"
#include "settings/ui/UTranslateWindow.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

TfrmSmileyPreview::TfrmSmileyPreview(const TSmileys &smileys, TRenderingEngine engine,
                                     QString programFolder, QWidget *parent)
    : QDialog(parent), smileys_(smileys), programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("frmSmileyPreview"));
  setWindowTitle(QStringLiteral("Emoticon Preview"));
  auto *layout = new QVBoxLayout(this);
  wbSmileys = new THtmlView(this, engine);
  wbSmileys->setObjectName(QStringLiteral("wbSmileys"));
  wbSmileys->setAccessibleName(QStringLiteral("Emoticons"));
  layout->addWidget(wbSmileys, 1);
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  layout->addWidget(btnCancel, 0, Qt::AlignRight);
  resize(360, 260);
  // Every navigation of the page comes here, never to the outside.
  wbSmileys->OnNavigate = [this](const QUrl &url) { LinkClicked(url.toString()); };
  // The page reports a clicked entry itself.
  wbSmileys->OnConsoleMessage = [this](const QString &message) {
    // A message that is not a pick gives an empty link and is ignored.
    if (const QString link = PickedLinkOfMessage(message); !link.isEmpty())
      LinkClicked(link);
  };
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateWindow(this);
}

void TfrmSmileyPreview::LoadPage() {
  // The page's base is "Resources/Base.html" when it exists, so pictures of
  // the program folder show.
  const QString base =
      FindExistingFileNoCase(programFolder_, QStringLiteral("Resources/Base.html"));
  // Without the base file the base is the program folder with a trailing slash, so relative
  // picture paths resolve inside that folder rather than beside it.
  wbSmileys->LoadHtml(SmileyPickerPage(smileys_), base.isEmpty()
                                                      ? QUrl::fromLocalFile(programFolder_ + u'/')
                                                      : QUrl::fromLocalFile(base));
}

void TfrmSmileyPreview::LinkClicked(const QString &address) {
  // An address that is not a picker link gives no index; the picker then stays open.
  const std::optional<int> index = PickedSmileyIndex(address, smileys_);
  if (!index)
    return;
  if (OnPicked)
    OnPicked(smileys_.Entries()[size_t(*index)].syntax, tag);
  accept();
}

QPoint SmileyPickerPlace(const QPoint &pointer, int windowHeight) {
  // Example: pointer y 500 and window height 200 put the top at 300; pointer y 100 and height 200
  // put it at 100; pointer y -30 counts as 0.
  const int height = std::max(0, pointer.y());
  return {pointer.x(), windowHeight > height ? height : height - windowHeight};
}

void PickSmiley(int tag, std::function<void(const QString &code, int tag)> picked,
                const TSmileys &smileys, TRenderingEngine engine, const QString &programFolder,
                QWidget *parent) {
  TfrmSmileyPreview picker(smileys, engine, programFolder, parent);
  picker.tag = tag;
  picker.OnPicked = std::move(picked);
  picker.move(SmileyPickerPlace(QCursor::pos(), picker.frameGeometry().height()));
  // The picker is the timer's context, so the load is dropped if the picker is destroyed first;
  // exec's event loop runs it.
  QTimer::singleShot(1000, &picker, [&picker] { picker.LoadPage(); });
  // Blocks until a pick accepts the dialog or Cancel rejects it; OnPicked has already run by then.
  picker.exec();
}
