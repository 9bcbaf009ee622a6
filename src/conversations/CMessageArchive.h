#pragma once
// TMessageArchive: the private-message archive of the program folder. Every
// message shown in a conversation is appended, enciphered, to the file of its
// partner and day (see UArchiveFiles.h); the archive window lists partners and
// days from the catalogue, and a conversation's "View Recent" reads the
// partner's newest day.
//
// The folder is made owner-only (0700) and every file owner-only (0600) when
// they are created. A line that cannot be written whole is taken back and
// skipped; the caller learns it only from the result.
//
// The catalogue is kept between calls and read again whenever the folder has
// changed since it was read (its modification time moved, or this object added
// or removed a file), so a "View Recent" after the window has listed the
// folder does not list it again.

#include "conversations/UArchiveFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TClock;

// One partner of the catalogue: the name and the files of its days (names in
// the archive folder).
struct TPMAItem {
  QString partner;
  QStringList files;
};

// One day of a partner, as the day list shows it.
struct TDateStrContainer {
  QString dayText;       // the day part of the file name, as written
  bool dateForm = false; // written in the older "_" date form
  QString path;          // the file
  int dayNumber = 0;     // 0 when the day could not be read
};

class TMessageArchive {
public:
  // folder: the "Archives" folder; keyString: the archive key (empty means the
  // built-in one); the clock gives the time of each entry.
  TMessageArchive(QString folder, QByteArray keyString, TClock &clock);

  const QString &Folder() const { return folder_; }
  QString FilePath(const QString &fileName) const;
  const QByteArray &KeyString() const { return key_; }
  void SetKeyString(QByteArray keyString);

  // The privacy facts of a partner at the moment of archiving. Unset, nothing
  // is archived.
  std::function<TArchivePrivacy(const QString &partner)> Privacy;

  // Archives a message shown in the conversation with partner when the
  // privacy rules allow it. False when nothing was written.
  bool ArchiveMessage(const QString &partner, const QString &sender, const QString &message);
  // Appends one entry written at the given local time, whatever the rules
  // (the rules are ArchiveMessage's). False when nothing was written.
  bool AppendEntry(const QString &partner, const QString &sender, const QString &message,
                   const QDateTime &at);

  // The catalogue: every partner once (names compared without regard to case),
  // in the order first met. Files of the company account are removed on the way.
  const std::vector<TPMAItem> &Catalogue();
  // Reads the folder again whether or not it changed.
  const std::vector<TPMAItem> &Refresh();
  // The partner in the catalogue as it stands (call Catalogue first); null when
  // there is none.
  const TPMAItem *FindPartner(const QString &partner) const;

  // The days of a partner, newest first; nothing for the company account.
  std::vector<TDateStrContainer> Days(const TPMAItem &item) const;
  // The caption of a day: the date in the locale's short form, or, for a day
  // that could not be read, today's date and a note saying so.
  QString DayCaption(const TDateStrContainer &day) const;
  static QString ImportProblemNote(); // " [There was a problem importing ...]"

  // Every line of a file, deciphered, in order. Empty lines are skipped.
  QStringList ReadLines(const QString &path) const;
  // The lines of the partner's newest day and that day as a date text; an
  // empty list (and day text) when the partner has none.
  QStringList RecentLines(const QString &partner, QString *dayText = nullptr);

  // Removes one file of the archive; false when it was not removed.
  bool RemoveFile(const QString &path);
  // Removes every file of the partner; returns how many were removed.
  int RemovePartner(const QString &partner);

private:
  bool CatalogueCurrent() const;
  void ReadFolder();

  QString folder_;
  QByteArray key_;
  TClock &clock_;
  std::vector<TPMAItem> items_;
  bool read_ = false;           // the catalogue has been read
  bool changed_ = false;        // this object added or removed a file since
  std::int64_t folderTime_ = 0; // the folder's modification time then (ns)
  std::int64_t readTime_ = 0;   // when it was read (ns since the epoch)
};
