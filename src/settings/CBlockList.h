#pragma once
// A block list: lower-cased user names, one per line in its file
// ("BlockList.txt", "AvatarBlockList.txt"). Names match without regard to case.

#include <QDateTime>
#include <QString>
#include <QStringList>

class TBlockList {
public:
  enum class TBlockResult { Added, AlreadyBlocked, RefusedSelf };

  bool Contains(QStringView name) const;
  // Adds the lower-cased name. The user's own name (ownName, any case) is
  // refused; a name already listed changes nothing.
  TBlockResult Block(const QString &name, const QString &ownName);
  // Returns false when the name was not listed.
  bool Unblock(const QString &name);

  const QStringList &Names() const { return names_; }
  int Count() const { return int(names_.size()); }

  // A missing file gives an empty list. Entries are lower-cased and trimmed;
  // empty lines and repeated names are dropped.
  void Load(const QString &fileName);
  // Writes the whole list at once; false when it could not be written.
  [[nodiscard]] bool Save(const QString &fileName) const;

  bool operator==(const TBlockList &) const = default;

private:
  QStringList names_;
};

// The refusal shown when the user tries to block himself.
QString CannotBlockYourselfText();

// The announcement posted to the room when blocking or unblocking is set to be
// announced: "<username>" becomes the name, "<count>" the number of blocked
// names, "<time>", "<date>" and "<datetime>" the given moment in the system's
// short formats. The placeholders match without regard to case and are
// replaced in one pass, so a name that looks like a placeholder stays as it is.
QString BlockAnnouncement(const QString &templateText, const QString &name, int count,
                          const QDateTime &now);
