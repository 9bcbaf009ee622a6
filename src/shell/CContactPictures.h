#pragma once
// TContactPictures: the contacts' display pictures and the user's own. The
// contacts' pictures are fetched one at a time, in list order, while the list
// shows them (not compact, display pictures on); each arrives as a 32 x 32
// thumbnail on its record. A download that failed is not tried again this
// session, nor in a later list while the address stays the same. The own
// picture is fetched to a file of its own, which goes when it changes. Owned
// by the contacts controller, which tells it when records change.

#include "shell/CContacts.h"
#include "shell/CPictureFetcher.h"

#include <QHash>
#include <QString>

#include <functional>

class TClock;
class THttpClient;

class TContactPictures {
public:
  TContactPictures(THttpClient &http, TClock &clock, TBuddyItemCollection &buddies);
  ~TContactPictures();

  // Fetches the next missing picture, unless one is on its way.
  void Start();
  // The records go: their downloads stop.
  void Cancel() { pictures_.Cancel(); }
  // The user's own picture changed ("-" or not PNG: none).
  void OwnPictureChanged(const QString &pictureAddress, const QString &pictureKind);
  const QString &OwnPictureFile() const { return ownPictureFile_; }

  // Whether the list shows pictures now.
  std::function<bool()> Shown;
  // A record got its thumbnail.
  std::function<void(TBuddyItem *item)> ItemChanged;
  // Downloads run (true) or are over (false).
  std::function<void(bool busy)> Progress;
  // The own picture's file arrived, or is gone (empty).
  std::function<void(const QString &file)> OwnPictureReady;

private:
  void Next();
  void Arrived(const QString &key, const QString &address, bool success, const QString &path);

  TBuddyItemCollection &buddies_;
  TPictureFetcher pictures_;
  TPictureFetcher ownPicture_;
  QString ownPictureFile_;
  // Contact key -> the picture address whose download failed. Kept across new
  // lists, so a failing address is not fetched again until it changes.
  QHash<QString, QString> failedPictures_;
};
