/*
 * Decides whether a room post or an enter or leave line is shown or replaced by a filter notice.
 * TRoomFilters keeps one time and one running count of quick events for posts and another for
 * movements, shared across all senders. Content checks a post's text against a smiley limit,
 * blanks and the latest posts in the caller's ring, and only a post that passes joins the ring.
 * Each check returns the notice text when it blocks and nothing otherwise.
 */
#include "rooms/URoomFilters.h"

#include "markup/CSmileys.h"

// Content matches these whole and case-insensitively, so "LOL" may be posted twice but "lol lol"
// is still checked for repeats.
const QStringList &RepeatWhitelist() {
  static const QStringList list = {
      QStringLiteral(":)"),     QStringLiteral(":))"),     QStringLiteral("=))"),
      QStringLiteral(":-*"),    QStringLiteral(":>"),      QStringLiteral(":p"),
      QStringLiteral(":X"),     QStringLiteral("=))"),     QStringLiteral("alright"),
      QStringLiteral("cheers"), QStringLiteral("hello"),   QStringLiteral("hey"),
      QStringLiteral("hi"),     QStringLiteral("lmao"),    QStringLiteral("lol"),
      QStringLiteral("lolol"),  QStringLiteral("rofl"),    QStringLiteral("thanks"),
      QStringLiteral("ty"),     QStringLiteral("q!marro"), QStringLiteral("qmarro"),
      QStringLiteral("yw")};
  return list;
}

// Counts smileys greedily from the left: lengths are tried from MaxLength down, each match
// consumes its text and the search goes on at the new position with the shorter lengths left; a
// pass without a match skips one character.
int CountRoomSmileys(const QString &plain, const TSmileys &smileys) {
  int count = 0;
  QStringView rest(plain);
  const int longest = smileys.MaxLength();
  while (!rest.isEmpty()) {
    bool matched = false;
    for (int length = longest; length >= 1 && !rest.isEmpty(); --length) {
      if (length > rest.size() || !smileys.IsSmiley(rest.left(length)))
        continue;
      ++count;
      rest = rest.mid(length);
      matched = true;
    }
    if (!matched)
      rest = rest.mid(1);
  }
  return count;
}

// The counter restarts at 0 for the first event or after a pause of kGapMs or more, and otherwise
// grows by one.
void TRoomFilters::Count(std::optional<std::int64_t> &last, int &counter, std::int64_t tick) {
  if (!last || tick - *last >= kGapMs)
    counter = 0;
  else
    ++counter;
  last = tick;
}

std::optional<QString> TRoomFilters::FastPost(const QString &sender, std::int64_t tick) {
  Count(lastPost_, postCounter_, tick);
  // With limit L a run of quick posts gives counters 0, 1 and on, so the first L+1 pass and the
  // (L+2)th is blocked; resetting to L makes each further quick post reach L+1 and be blocked
  // until a pause.
  if (postCounter_ <= kFastPostLimit)
    return std::nullopt;
  postCounter_ = kFastPostLimit;
  return QStringLiteral("Fast post Filter: ") + sender + QStringLiteral("'s Post Blocked.");
}

std::optional<QString> TRoomFilters::Content(const QString &sender, const QString &plain,
                                             TUMsgs &ring, bool exempt,
                                             const TSmileys &smileys) const {
  // The smiley limit holds even for exempt senders; exempt skips only the blank and repeat checks.
  if (CountRoomSmileys(plain, smileys) > kMaxSmileys)
    return QStringLiteral("Smiley Filter: ") + sender +
           QStringLiteral(" Post Blocked. Too Many Smilies.");
  if (!exempt) {
    // An empty text counts as blank too, since the loop finds nothing but spaces.
    bool blank = true;
    for (QChar c : plain)
      blank = blank && c == u' ';
    if (blank)
      return QStringLiteral("Blank Post Filter: ") + sender + QStringLiteral("'s Post Blocked.");
    if (!RepeatWhitelist().contains(plain, Qt::CaseInsensitive)) {
      // At most the first three slots are compared, case-insensitively, and never more than
      // ring.count of them.
      for (int slot = 0; slot < 3 && slot < ring.count; ++slot)
        if (ring.posts[slot].compare(plain, Qt::CaseInsensitive) == 0)
          return QStringLiteral("Multiple Post Filter: ") + sender + QStringLiteral(": ") +
                 plain.left(kQuoteLength) + QStringLiteral(".. Post Blocked.");
    }
  }
  // Blocked posts never enter the ring, so a repeat is compared only with posts that passed.
  ring.Add(plain);
  return std::nullopt;
}

std::optional<QString> TRoomFilters::Movement(const QString &name, bool enter, std::int64_t tick) {
  Count(lastMovement_, movementCounter_, tick);
  // Movements block one step earlier: with limit L the (L+1)th quick movement in a run is blocked,
  // and the counter goes back to L-1 so each further quick one reaches L again.
  if (movementCounter_ < kFastMovementLimit)
    return std::nullopt;
  movementCounter_ = kFastMovementLimit - 1;
  return QStringLiteral("Fast Movement Filter: ") + name +
         (enter ? QStringLiteral("'s Enter Message Blocked.")
                : QStringLiteral("'s Leave Message Blocked."));
}
