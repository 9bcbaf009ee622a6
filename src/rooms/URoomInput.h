#pragma once
// What the room's input box sends: the classification of a typed line (post,
// action or command word), the history of sent lines, the variables expanded
// in every post and the cutting of a long post into at most two pieces.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class TSmileys;

// A typed line as it is to be sent.
struct TRoomInput {
  enum Kind { Post, Action, Command } kind = Post;
  QString text;     // Post and Action: what goes out
  QString word;     // Command: the lower-cased word after "/"
  QString argument; // Command: everything after the first blank
  bool operator==(const TRoomInput &) const = default;
};

// False when the text is a smiley code or begins with one that is followed
// by a blank or any character other than an ASCII letter or digit.
bool PassesCommandTest(const QString &text, const TSmileys &smileys);

// "//x" posts "/x"; "/word arg" is a command; ":word" an action; anything
// else a post. The text has had its line breaks removed.
TRoomInput ClassifyInput(const QString &text, const TSmileys &smileys);

// The lines the user sent: at most 11, the cursor after the last one after
// each send.
class TInputHistory {
public:
  static constexpr int kLimit = 11;
  void Add(const QString &line);
  std::optional<QString> Back();
  std::optional<QString> Forward();
  const QStringList &Lines() const { return lines_; }

private:
  QStringList lines_;
  int cursor_ = 0;
};

// What the variables of an outgoing post stand for. A source that is not set
// gives its fallback text.
struct TPostVariables {
  QDateTime now;
  QString room;
  int blockCount = 0;
  int memberCount = 0;
  QString version;
  // "<cpu>", "<winamp>", "<itunes>", "<vlc>", "<foobar>", "<xmp>" by name
  // without brackets; unset or empty result: the fallback.
  std::function<QString(const QString &name)> systemText;
};
// Every variable replaced wherever it occurs, letter case ignored.
QString ExpandVariables(const QString &text, const TPostVariables &variables);

// The fallback of a system or media text when nothing can read it.
QString SystemTextFallback(const QString &name);

// The system text behind a command word ("mem" -> "memory"), or empty for a
// word that is not one.
QString SystemTextOfCommand(const QString &word);

// Name completion (Right arrow at the end of the input): the last word is
// what follows the last blank; the member names that begin with it, letter
// case ignored, in member-list order.
struct TNameCompletion {
  qsizetype wordStart = 0;
  QStringList matches;
};
TNameCompletion CompleteName(const QString &input, const QStringList &names);
// The input with its last word replaced by the chosen name.
QString ApplyCompletion(const QString &input, const TNameCompletion &completion,
                        const QString &name);

// A byte count of the statistics line: kilobytes ("0.00 KB") up to 1 MiB,
// megabytes ("0.00 MB") above.
QString TrafficText(std::uint64_t bytes);
