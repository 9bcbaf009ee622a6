/*
 * Builds the "View Display Picture" window and runs one fetch per accepted "Get". Get clears the
 * view, disables the button and restarts a one-shot timer that re-enables it after kGetRestMs. The
 * fetcher stores the picture in a file named after the user and calls Arrived. Arrived decodes the
 * file fitted into a kPictureBox square, deletes the file, and shows either the picture or a
 * message.
 */
#include "shell/ui/FViewDisplayPic.h"

#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "platform/CClock.h"
#include "shell/CContacts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmViewDisplayPic::TfrmViewDisplayPic(THttpClient &http, TClock &clock,
                                       std::function<QString(const QString &)> pictureUrl,
                                       QWidget *parent)
    : QWidget(parent, Qt::Window), pictureUrl_(std::move(pictureUrl)), fetcher_(http, clock) {
  setObjectName(QStringLiteral("frmViewDisplayPic"));
  setWindowTitle(QStringLiteral("View Display Picture"));
  CloseWithEscape(this);

  edName = new QLineEdit(this);
  edName->setObjectName(QStringLiteral("edName"));
  edName->setAccessibleName(QStringLiteral("Username"));
  btnGet = new QPushButton(QStringLiteral("Get"), this);
  btnGet->setObjectName(QStringLiteral("btnGet"));
  btnGet->setAccessibleName(QStringLiteral("Get"));
  btnGet->setDefault(true);
  imgPicture = new QLabel(this);
  imgPicture->setObjectName(QStringLiteral("imgPicture"));
  imgPicture->setAccessibleName(QStringLiteral("Display picture"));
  imgPicture->setFixedSize(kPictureBox, kPictureBox);
  imgPicture->setAlignment(Qt::AlignCenter);
  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setAccessibleName(QStringLiteral("Message"));
  lblMessage->setTextFormat(Qt::PlainText);
  aniConnecting = new QProgressBar(this);
  aniConnecting->setObjectName(QStringLiteral("aniConnecting"));
  aniConnecting->setAccessibleName(QStringLiteral("Connecting"));
  // A range of 0 to 0 makes the bar show an endless busy animation instead of a percentage.
  aniConnecting->setRange(0, 0); // busy indicator
  aniConnecting->setTextVisible(false);
  aniConnecting->hide();

  auto *row = new QHBoxLayout;
  row->addWidget(edName, 1);
  row->addWidget(btnGet);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(imgPicture, 0, Qt::AlignHCenter);
  layout->addWidget(aniConnecting);
  layout->addWidget(lblMessage);

  // The timer reports Enabled() during its 3000 ms rest, and Get relies on that to refuse repeats.
  // When the rest ends, only the button is re-enabled.
  tiGet_ = clock.CreateOneShotTimer(kGetRestMs, [this] { btnGet->setEnabled(true); });
  // The button and Return in the name field both lead to Get. Return works even while the button
  // is disabled.
  connect(btnGet, &QPushButton::clicked, this, [this] { Get(); });
  connect(edName, &QLineEdit::returnPressed, this, [this] { Get(); });
}

TfrmViewDisplayPic::~TfrmViewDisplayPic() = default;

void TfrmViewDisplayPic::ShowFor(const QString &name) {
  ShowWindow(this);
  edName->setText(name);
  Get();
}

void TfrmViewDisplayPic::Get() {
  const QString name = edName->text();
  // Only a repeat of the last name is held back during the rest. Example: "bob" at 0 ms is
  // fetched, "bob" again at 1000 ms is ignored, but "ann" at 1000 ms is fetched and starts a new
  // rest.
  if (tiGet_->Enabled() && name == lastName_)
    return;
  lastName_ = name;
  btnGet->setEnabled(false);
  // Each accepted request starts the full rest again, counted from now.
  tiGet_->Restart();
  imgPicture->clear();
  lblMessage->clear();
  const bool started =
      fetcher_.Download(pictureUrl_(name), PictureFileName(QStringLiteral("KVDI_vdp"), name),
                        [this](bool success, const QString &path) { Arrived(success, path); });
  // If the fetcher refuses to start, the message is shown and the busy bar stays hidden.
  if (!started) {
    ShowMessageText(QStringLiteral("Unable to retrieve display picture"));
    return;
  }
  aniConnecting->show();
}

void TfrmViewDisplayPic::Arrived(bool success, const QString &path) {
  aniConnecting->hide();
  if (!success) {
    // An answer without a picture, or no answer at all.
    ShowMessageText(fetcher_.LastAnswerStatus() != 0
                        ? QStringLiteral("This user has no display picture!")
                        : QStringLiteral("Unable to retrieve display picture"));
    return;
  }
  const QImage picture = LoadPictureFitted(path, QSize(kPictureBox, kPictureBox));
  // The downloaded file is removed right after decoding, whether or not decoding worked, so no
  // files pile up.
  QFile::remove(path);
  // A file that does not decode as a picture counts as no picture.
  if (picture.isNull()) {
    ShowMessageText(QStringLiteral("This user has no display picture!"));
    return;
  }
  imgPicture->setPixmap(QPixmap::fromImage(picture));
}

void TfrmViewDisplayPic::ShowMessageText(const QString &text) {
  // The picture is cleared so that a message never appears next to an older picture.
  imgPicture->clear();
  lblMessage->setText(text);
}
