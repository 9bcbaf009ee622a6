#pragma once
// The room's post filters: they keep floods, smiley spam, empty posts,
// repeated posts and bursts of enter and leave lines off the display. Each
// test returns the notice of a block (for the status line) or nothing when
// the post or line may be shown. Times are tick counts in milliseconds.

#include "rooms/CRoomMembers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TSmileys;

// Texts that may be repeated freely (the whole plain post, any letter case).
const QStringList &RepeatWhitelist();

// Smiley codes in a plain copy, counted pass by pass: each pass tries the
// lengths from the catalogue's longest code down to 1 at the front of the
// text, counting and cutting off every match and going on with the next
// shorter length; a pass without any match cuts off one character.
int CountRoomSmileys(const QString &plain, const TSmileys &smileys);

class TRoomFilters {
public:
  static constexpr int kGapMs = 500;
  static constexpr int kFastPostLimit = 4;     // a counter above it blocks
  static constexpr int kFastMovementLimit = 5; // a counter at it blocks
  static constexpr int kMaxSmileys = 5;        // six or more block
  static constexpr int kQuoteLength = 60;

  // The fast-post test of a received post from another member.
  std::optional<QString> FastPost(const QString &sender, std::int64_t tick);
  // The smiley, blank and repeated-post tests of a plain copy. exempt: the
  // sender is the user or one of the user's contacts, whom only the smiley
  // test applies to. A post that passes is recorded in the sender's ring.
  std::optional<QString> Content(const QString &sender, const QString &plain, TUMsgs &ring,
                                 bool exempt, const TSmileys &smileys) const;
  // The fast-movement test of an enter (or leave) line; enters and leaves
  // share one counter.
  std::optional<QString> Movement(const QString &name, bool enter, std::int64_t tick);

private:
  // Shared by both bursts: reset after a gap, else one more.
  static void Count(std::optional<std::int64_t> &last, int &counter, std::int64_t tick);

  std::optional<std::int64_t> lastPost_;
  int postCounter_ = 0;
  std::optional<std::int64_t> lastMovement_;
  int movementCounter_ = 0;
};
