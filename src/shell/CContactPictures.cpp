/*
 * Downloads the contacts' display pictures one after another, plus the user's own picture, through
 * two separate fetchers. Start begins a chain in which Next starts the download for the first
 * record that still has an unfetched address and kind. Arrived handles that result and calls Next
 * again, until no record is left or the list stops showing pictures. Failures are remembered per
 * contact key, together with the address that failed.
 */
#include "shell/CContactPictures.h"

#include <QFile>
#include <QRandomGenerator>

TContactPictures::TContactPictures(THttpClient &http, TClock &clock, TBuddyItemCollection &buddies)
    : buddies_(buddies), pictures_(http, clock), ownPicture_(http, clock) {}

TContactPictures::~TContactPictures() {
  pictures_.Cancel();
  ownPicture_.Cancel();
}

void TContactPictures::Start() {
  if (!Shown() || pictures_.Busy())
    return;
  Next();
}

void TContactPictures::Next() {
  if (!Shown()) {
    Progress(false);
    return;
  }
  for (int i = 0; i < buddies_.Count(); ++i) {
    TBuddyItem *item = buddies_.At(i);
    if (item->pictureFetched || item->pictureAddress.isEmpty() || item->pictureKind.isEmpty())
      continue;
    item->pictureFetched = true; // a failed download is not tried again this session
    const auto failed = failedPictures_.constFind(item->key);
    if (failed != failedPictures_.cend() && *failed == item->pictureAddress)
      continue; // nor in a later list, while the address stays the same
    const QString key = item->key;
    const QString address = item->pictureAddress;
    Progress(true);
    // A false return means no download started; the address is recorded as failed and the loop
    // moves on to the next record.
    if (pictures_.Download(address, PictureFileName(QStringLiteral("KVDI_"), item->name),
                           [this, key, address](bool success, const QString &path) {
                             Arrived(key, address, success, path);
                           }))
      return;
    failedPictures_.insert(key, address); // not a web address
  }
  Progress(false);
}

void TContactPictures::Arrived(const QString &key, const QString &address, bool success,
                               const QString &path) {
  // The record may have gone (removed, or a new list) while the download ran.
  TBuddyItem *item = buddies_.Find(key);
  // A download that succeeds but does not load as an image is counted as a failure.
  const QImage thumbnail = success ? LoadPictureFitted(path, QSize(32, 32)) : QImage();
  if (thumbnail.isNull())
    failedPictures_.insert(key, address);
  else
    failedPictures_.remove(key);
  // Only PNG pictures become thumbnails; setting pictureIndex to 0 lets the contact model show the
  // thumbnail in place of the state icon.
  if (item && !thumbnail.isNull() && item->pictureKind == kPictureKindPng) {
    item->thumbnail = thumbnail;
    item->pictureIndex = 0;
    item->pictureFile = path;
    ItemChanged(item);
  }
  Next();
}

void TContactPictures::OwnPictureChanged(const QString &pictureAddress,
                                         const QString &pictureKind) {
  // The previous file is deleted first, so at most one own-picture file is left at a time.
  if (!ownPictureFile_.isEmpty())
    QFile::remove(ownPictureFile_);
  ownPictureFile_.clear();
  const QString address = pictureAddress == QLatin1String("-") ? QString() : pictureAddress;
  if (address.isEmpty() || pictureKind != kPictureKindPng) {
    ownPicture_.Cancel();
    OwnPictureReady(QString());
    return;
  }
  // A random number in the name gives each download a file name of its own.
  const QString fileName = QStringLiteral("KVDIM_me") +
                           QString::number(QRandomGenerator::global()->bounded(1000000)) +
                           kPictureKindPng;
  const bool started =
      ownPicture_.Download(address, fileName, [this](bool success, const QString &path) {
        // A failed download leaves ownPictureFile_ empty, and listeners receive an empty name.
        ownPictureFile_ = success ? path : QString();
        OwnPictureReady(ownPictureFile_);
      });
  if (!started)
    OwnPictureReady(QString());
}
