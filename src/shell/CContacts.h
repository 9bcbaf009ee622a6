#pragma once
// The signed-in user's contacts ("buddies") and their presence: the records,
// the collection that owns them, the sorted indexes the contact tree is drawn
// from, the status history, how a row looks, and the privacy decisions other
// windows ask before a message, call, file or invitation reaches them.
// Qt Core and Gui types only: no widgets.

#include "settings/CPreferences.h"
#include "shell/UStatusTexts.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The only picture kind the network uses; downloaded pictures always get it.
inline const QString kPictureKindPng = QStringLiteral(".png");

// One contact. Owned by TBuddyItemCollection; the presence fields (online and
// the status) are changed through the collection so that its counts and the
// indexes stay right.
struct TBuddyItem {
  QString name;   // as the server spelled it
  QString key;    // lower-cased name, the sort and look-up key
  QString status; // empty: none ("Available" where a text is needed)
  bool online = false;
  QString pictureAddress;      // empty: none
  QString pictureKind;         // empty: none
  QImage thumbnail;            // fits 32 x 32; null while pictureIndex is -1
  int pictureIndex = -1;       // -1 no thumbnail yet, 0 thumbnail present
  bool pictureFetched = false; // a download was started (or finished) this session
  QString pictureFile;         // the downloaded file, for the hover card
  QDateTime lastOnline;
  bool lastOnlineKnown = false;
  QDateTime idleSince; // invalid when not idle
  QString statusBeforeIdle;
  // Position in the all-contacts index; kept by TBuddyIndexes.
  int sortPos = -1;

  // The status rule: leaving "Idle" clears the status and the status before
  // idle; entering "Idle" keeps the remaining old status as the status before
  // idle.
  void ApplyStatus(const QString &newStatus);
  // "Idle - Busy" for an idle contact that had a status before; else the status.
  QString ShownStatus() const;
  bool ShownIdle() const; // shown "Idle" or "Idle - ..."
};

// A status text as the servers write it: "-" is none; "Idle-" followed by a
// day count is "Idle" that began at that moment (UTC, shown in local time).
struct TParsedStatus {
  QString status;      // "-" already turned into ""
  QDateTime idleStart; // valid only for "Idle-" + days
  bool idleWithTime = false;
};
TParsedStatus ParseServerStatus(const QString &wire);

// Whether a status text is worth keeping in the status history: anything but
// none, "Available", "-", "Idle" and "Busy".
bool IsHistoryStatus(const QString &status);

// The contacts in arrival order, owning their records.
class TBuddyItemCollection {
public:
  int Count() const { return int(items_.size()); }
  TBuddyItem *At(int index) const { return items_[size_t(index)].get(); }
  int IndexOf(const QString &name) const; // -1 when absent; O(n)
  bool Contains(const QString &name) const { return Find(name) != nullptr; }
  TBuddyItem *Find(const QString &name) const; // O(1)
  // Returns the existing record for a known name. A new record gets the
  // status through the status rule and, when online, last online := now.
  TBuddyItem *AddOrGet(const QString &name, const QString &status, bool online,
                       const QDateTime &now);
  // Frees the record. Returns false when the name was not known.
  bool Remove(const QString &name);
  // Setting online also sets last online := now (known). Returns the record.
  TBuddyItem *SetOnline(const QString &name, bool online, const QDateTime &now);
  TBuddyItem *SetStatusAndOnline(const QString &name, const QString &status, bool online,
                                 const QDateTime &now);
  TBuddyItem *SetStatus(const QString &name, const QString &status);
  // Stores a new picture address and kind. Nothing changes (and false is
  // returned) when the record is missing or when the address or the kind
  // equals the recorded one. A change marks the picture to be fetched again.
  bool SetPicture(const QString &name, const QString &address, const QString &kind);
  void SetLastOnline(const QString &name, const QDateTime &time);
  int OnlineCount() const { return onlineCount_; }
  void Clear();
  // Room for that many records without growing on the way.
  void Reserve(int count);
  // Empties the collection and hands its records over (to be freed later).
  std::vector<std::unique_ptr<TBuddyItem>> TakeAll();

private:
  void SetOnlineFlag(TBuddyItem &item, bool online, const QDateTime &now);

  std::vector<std::unique_ptr<TBuddyItem>> items_;
  QHash<QString, TBuddyItem *> byKey_;
  int onlineCount_ = 0;
};

// Order of the lower-cased names.
inline bool BuddyKeyLess(const TBuddyItem *a, const TBuddyItem *b) {
  return a->key < b->key;
}

// The three sorted indexes over the records, all in order of the lower-cased
// name: all contacts, the online contacts and the search results.
//
// The online index is a subset of the all index kept as a Fenwick tree of
// flags over the positions of the all index, so that a contact coming or going
// and the row it takes both cost O(log n). Adding and removing contacts (a new
// list, a removal) re-numbers the all index, O(n); those are rare.
class TBuddyIndexes {
public:
  enum class TSource { All, Online, Search };

  // Drops everything and indexes every record of the collection; records that
  // are online enter the online index.
  void Rebuild(const TBuddyItemCollection &buddies);
  // The same from every record of a collection already put in key order.
  void AdoptSorted(std::vector<TBuddyItem *> sorted);
  // The same again when the caller has already set each record's sortPos to
  // its position and collected the online flags in that order (a long list
  // does it a slice at a time).
  void AdoptNumbered(std::vector<TBuddyItem *> sorted, std::vector<std::uint8_t> onlineFlags);
  void Clear();
  // Adds a record to the all index (and to the online index when online).
  void Insert(TBuddyItem *item);
  // Drops a record from every index.
  void Remove(TBuddyItem *item);

  // Enters or leaves the online index. Returns false when nothing changed.
  bool SetOnline(TBuddyItem *item, bool online);
  bool InOnline(const TBuddyItem *item) const;

  // Search results: every record of the all index whose key contains the
  // lower-cased text.
  void SetSearch(const QString &text);
  void ClearSearch();
  bool SearchActive() const { return searchActive_; }

  int Count(TSource source) const;
  TBuddyItem *At(TSource source, int row) const;
  // The row of the record in that index, or -1.
  int RowOf(TSource source, const TBuddyItem *item) const;

private:
  bool Indexed(const TBuddyItem *item) const;
  void Renumber(int from);
  void RebuildTree();
  void TreeAdd(int pos, int delta);
  int TreePrefix(int pos) const; // flags at positions 0..pos-1
  int TreeFind(int row) const;   // position of the row-th flag

  std::vector<TBuddyItem *> all_;
  std::vector<std::uint8_t> onlineFlag_;
  std::vector<int> tree_; // Fenwick tree, 1-based
  int onlineCount_ = 0;
  std::vector<TBuddyItem *> search_;
  bool searchActive_ = false;
};

// One entry of the status history.
struct TStatusItem {
  QString name;
  QString status;
  QDateTime time;
};

class TStatusItemCollection {
public:
  int Count() const { return int(items_.size()); }
  const TStatusItem &At(int index) const { return items_[size_t(index)]; }
  // Index of the (name, status) pair, both without regard to case; -1 if absent.
  int IndexOf(const QString &name, const QString &status) const;
  void Append(const TStatusItem &item) { items_.push_back(item); }
  // Inserts at the front unless the exact pair is already present; returns
  // whether it was inserted.
  bool AddFront(const TStatusItem &item);
  void RemoveName(const QString &name);
  void Clear() { items_.clear(); }

private:
  std::vector<TStatusItem> items_;
};

// How a contact row looks.
struct TBuddyRowLook {
  QString text;
  int height = 35;
  QColor colour;
  bool bold = false;
  int icon = 0; // index into the normal or the compact icon list
};
// inCall: the contact is the partner of the current direct voice call.
TBuddyRowLook BuddyRowLook(const TBuddyItem &item, bool compact, bool inCall);
// The colour and boldness for a shown status (offline contacts: black, regular).
QColor StatusColour(bool online, const QString &shownStatus, bool *bold = nullptr);
// The icons of both lists, named by their use.
namespace BuddyIcon {
inline constexpr int Online = 0, Offline = 1, Busy = 2, Idle = 3, InCall = 5;
inline constexpr int CompactOnline = 1, CompactOffline = 90, CompactBusy = 0, CompactIdle = 7,
                     CompactInCall = 91;
} // namespace BuddyIcon

// The counter label: "Online: 3/10" with the language's word for "Online".
QString BuddyCounterText(int online, int total);

// The date and time format of last-online and history times: the long date
// and the long time of the user's locale.
QString LongDateTimeText(const QDateTime &time);

// The hover card's lines under the name: for an online contact "Idle For: "
// and the time since idle began, or the status ("Available" for none); for an
// offline one "(Offline)", "Last Online: " and the time or "Never", and how
// long ago.
QStringList HoverCardLines(const TBuddyItem &item, const QDateTime &now);

// "KVDI_" + the name with every character but ASCII letters and digits made
// "_" + the fixed extension: a name from the server never leaves the folder.
QString PictureFileName(const QString &prefix, const QString &name);

// The privacy decisions. Each refuses while Game Mode is on and for a name on
// the block list; then "Nobody" refuses, "Anyone" accepts, and otherwise only
// contacts are accepted (for private messages also a partner the user wrote
// to first while that conversation stays open).
struct TPrivacyFacts {
  bool gameMode = false;
  bool isContact = false;
  bool userWroteFirst = false; // private messages only
};
bool PrivacyAccepts(TWhoRule rule, const TBlockList &blockList, const QString &name,
                    const TPrivacyFacts &facts, bool writtenToCounts);
bool AcceptPrivateMessage(const TPreferences &prefs, const QString &sender,
                          const TPrivacyFacts &facts);
bool AcceptCall(const TPreferences &prefs, const QString &peer, const TPrivacyFacts &facts);
bool AcceptFile(const TPreferences &prefs, const QString &peer, const TPrivacyFacts &facts);
bool AcceptInvitation(const TPreferences &prefs, const QString &inviter,
                      const TPrivacyFacts &facts);
