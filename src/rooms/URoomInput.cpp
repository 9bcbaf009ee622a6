/*
 * Turns what the user types in a room into what is sent. ClassifyInput sorts a line into post,
 * action or command, and PassesCommandTest keeps a leading smiley from being read as a marker.
 * ExpandVariables replaces a post's angle-bracket variables in one left-to-right pass, asking the
 * caller's systemText source first and SystemTextFallback after. TInputHistory feeds the Up and
 * Down keys, CompleteName and ApplyCompletion swap the last word for a member name, and
 * TrafficText formats byte counts.
 */
#include "rooms/URoomInput.h"

#include "markup/CSmileys.h"

#include <QHash>

// The smiley catalogue decides here. MatchAt's length at 0 is how far a code at the front reaches,
// and zero or less means no code starts there.
bool PassesCommandTest(const QString &text, const TSmileys &smileys) {
  if (smileys.IsSmiley(text))
    return false;
  const qsizetype length = smileys.MatchAt(text, 0);
  if (length <= 0)
    return true;
  if (length >= text.size())
    return false; // the whole text is a smiley code
  const QChar next = text.at(length);
  // The check against 128 keeps accented or other non-ASCII letters from counting, so a code
  // followed by one still reads as a smiley.
  const bool letterOrDigit = next.unicode() < 128 && next.isLetterOrNumber();
  return letterOrDigit;
}

TRoomInput ClassifyInput(const QString &text, const TSmileys &smileys) {
  TRoomInput input;
  // This is checked before the command test, so "//x" is posted as the text "/x" and is never run.
  if (text.startsWith(QStringLiteral("//"))) {
    input.text = text.mid(1);
    return input;
  }
  if (text.startsWith(u'/') && PassesCommandTest(text, smileys)) {
    const qsizetype blank = text.indexOf(u' ');
    input.kind = TRoomInput::Command;
    // For example, "/Nick Bob Smith" gives the word "nick" and the argument "Bob Smith", while
    // "/away" gives the word "away" and an empty argument.
    input.word = (blank < 0 ? text.mid(1) : text.mid(1, blank - 1)).toLower();
    input.argument = blank < 0 ? QString() : text.mid(blank + 1);
    return input;
  }
  if (text.startsWith(u':') && PassesCommandTest(text, smileys)) {
    input.kind = TRoomInput::Action;
    input.text = text.mid(1);
    return input;
  }
  input.text = text;
  return input;
}

// When the history is full, the oldest line goes first, so at most kLimit lines are kept. The
// cursor is then set one past the last line, which is where Back starts.
void TInputHistory::Add(const QString &line) {
  if (lines_.size() >= kLimit)
    lines_.removeFirst();
  lines_.append(line);
  cursor_ = int(lines_.size());
}

// Example with lines a, b, c after Add: the cursor is 3. Back gives c (cursor 2), then b (1), then
// a (0), and a further Back gives nothing.
std::optional<QString> TInputHistory::Back() {
  if (cursor_ <= 0)
    return std::nullopt;
  return lines_.at(--cursor_);
}

std::optional<QString> TInputHistory::Forward() {
  // Forward never steps past the last line. From c (cursor 2) it gives nothing, so the input keeps
  // showing c.
  if (cursor_ + 1 >= lines_.size())
    return std::nullopt;
  return lines_.at(++cursor_);
}

QString SystemTextFallback(const QString &name) {
  static const QHash<QString, QString> fallbacks = {
      {QStringLiteral("cpu"), QStringLiteral("Unable to retrieve CPU information")},
      {QStringLiteral("winamp"), QStringLiteral("Winamp is not open!")},
      {QStringLiteral("xmp"), QStringLiteral("XMPlay is not running!<font xmp>")},
      {QStringLiteral("vlc"), QStringLiteral("VLC Media Player is not running!<font vlc>")},
      {QStringLiteral("foobar"), QStringLiteral("Foobar2000 is not running!<font fbar>")},
      {QStringLiteral("itunes"), QStringLiteral("iTunes is not running!<font itunes>")},
      {QStringLiteral("os"), QStringLiteral("OS information unavailable")},
      {QStringLiteral("memory"),
       QStringLiteral("Mem Usage Ommited (above 4 GB RAM not supported)")},
      {QStringLiteral("display"), QStringLiteral("Unable to detect display device")},
      {QStringLiteral("monitors"), QStringLiteral("Detected Monitors: 0")},
      {QStringLiteral("motherboard"), QStringLiteral("Unable to detect motherboard")},
      {QStringLiteral("sound"), QStringLiteral("Sound Devices: ")},
      {QStringLiteral("battery"), QStringLiteral("No battery power detected.")},
      {QStringLiteral("drives"), QStringLiteral("Detected Drives: ")},
      {QStringLiteral("drive"), QStringLiteral("Drive information unavailable.")},
  };
  // A name that is not in the table gives an empty string.
  return fallbacks.value(name);
}

QString SystemTextOfCommand(const QString &word) {
  static const QHash<QString, QString> words = {
      {QStringLiteral("os"), QStringLiteral("os")},
      {QStringLiteral("mem"), QStringLiteral("memory")},
      {QStringLiteral("memory"), QStringLiteral("memory")},
      {QStringLiteral("display"), QStringLiteral("display")},
      {QStringLiteral("graphics"), QStringLiteral("display")},
      {QStringLiteral("gfx"), QStringLiteral("display")},
      {QStringLiteral("gpu"), QStringLiteral("display")},
      {QStringLiteral("monitors"), QStringLiteral("monitors")},
      {QStringLiteral("displays"), QStringLiteral("monitors")},
      {QStringLiteral("screens"), QStringLiteral("monitors")},
      {QStringLiteral("res"), QStringLiteral("monitors")},
      {QStringLiteral("baseboard"), QStringLiteral("motherboard")},
      {QStringLiteral("motherboard"), QStringLiteral("motherboard")},
      {QStringLiteral("mobo"), QStringLiteral("motherboard")},
      {QStringLiteral("board"), QStringLiteral("motherboard")},
      {QStringLiteral("sound"), QStringLiteral("sound")},
      {QStringLiteral("audio"), QStringLiteral("sound")},
      {QStringLiteral("bat"), QStringLiteral("battery")},
      {QStringLiteral("batt"), QStringLiteral("battery")},
      {QStringLiteral("battery"), QStringLiteral("battery")},
      {QStringLiteral("drives"), QStringLiteral("drives")},
      {QStringLiteral("drive"), QStringLiteral("drive")},
      {QStringLiteral("amp"), QStringLiteral("winamp")},
      {QStringLiteral("playing"), QStringLiteral("winamp")},
      {QStringLiteral("winamp"), QStringLiteral("winamp")},
      {QStringLiteral("track"), QStringLiteral("winamp")},
      {QStringLiteral("xmp"), QStringLiteral("xmp")},
      {QStringLiteral("xmplay"), QStringLiteral("xmp")},
      {QStringLiteral("vlc"), QStringLiteral("vlc")},
      {QStringLiteral("bar"), QStringLiteral("foobar")},
      {QStringLiteral("foo"), QStringLiteral("foobar")},
      {QStringLiteral("foobar"), QStringLiteral("foobar")},
      {QStringLiteral("itunes"), QStringLiteral("itunes")},
  };
  // Several words lead to one name, which is the key that SystemTextFallback and the systemText
  // source use. Any other word gives an empty string.
  return words.value(word);
}

QString ExpandVariables(const QString &text, const TPostVariables &variables) {
  // A text without "<" can hold no variable, so it is returned as it is.
  if (!text.contains(u'<'))
    return text;
  // An unset source and an empty answer both fall back to the fixed text.
  auto system = [&variables](const QString &name) {
    const QString value = variables.systemText ? variables.systemText(name) : QString();
    return value.isEmpty() ? SystemTextFallback(name) : value;
  };
  // The time and date are formatted once, so "<time>", "<date>" and "<now>" in one post agree.
  const QString time = variables.now.toString(QStringLiteral("hh:mm:ss"));
  const QString date = variables.now.toString(QStringLiteral("yyyy-MM-dd"));
  // Each value is a function, so a system text is asked for only when its variable occurs. Keys
  // are matched as prefixes in this order, and the first match wins.
  const std::pair<const char *, std::function<QString()>> table[] = {
      {"<time>", [&] { return time; }},
      {"<date>", [&] { return date; }},
      {"<now>", [&] { return date + u' ' + time; }},
      {"<room>", [&] { return variables.room; }},
      {"<ignorecount>", [&] { return QString::number(variables.blockCount); }},
      {"<usercount>", [&] { return QString::number(variables.memberCount); }},
      {"<version>", [&] { return variables.version; }},
      {"<ver>", [&] { return variables.version; }},
      {"<release>", [] { return QStringLiteral("132"); }},
      {"<cpu>", [&] { return system(QStringLiteral("cpu")); }},
      {"<winamp>", [&] { return system(QStringLiteral("winamp")); }},
      {"<itunes>", [&] { return system(QStringLiteral("itunes")); }},
      {"<vlc>", [&] { return system(QStringLiteral("vlc")); }},
      {"<foobar>", [&] { return system(QStringLiteral("foobar")); }},
      {"<xmp>", [&] { return system(QStringLiteral("xmp")); }},
  };
  // One pass from the left, so that an expanded value is never read again.
  QString out;
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(u'<', at);
    if (open < 0) {
      out += text.mid(at);
      break;
    }
    out += text.mid(at, open - at);
    at = open + 1;
    // A "<" that starts no variable is copied, and the scan goes on from the next character. For
    // example, "<<date>" gives "<" and then the date.
    QString replacement = QStringLiteral("<");
    for (const auto &[name, value] : table) {
      const QLatin1String key(name);
      // Letter case is ignored: "It is <TIME>" with now at 14:05:09 gives "It is 14:05:09".
      if (QStringView(text).mid(open).startsWith(key, Qt::CaseInsensitive)) {
        replacement = value();
        // The scan jumps over the whole key, so text inside a replacement, such as a fallback's
        // own "<font ...>", is never scanned.
        at = open + key.size();
        break;
      }
    }
    out += replacement;
  }
  return out;
}

TNameCompletion CompleteName(const QString &input, const QStringList &names) {
  TNameCompletion completion;
  if (input.isEmpty())
    return completion;
  // With no blank, lastIndexOf gives -1, so the word starts at 0. For example, "hi jo" gives
  // wordStart 3 and the word "jo". An input ending in a blank gives an empty word, which every
  // name begins with.
  completion.wordStart = input.lastIndexOf(u' ') + 1;
  const QStringView word = QStringView(input).mid(completion.wordStart);
  for (const QString &name : names)
    if (name.startsWith(word, Qt::CaseInsensitive))
      completion.matches.append(name);
  return completion;
}

QString ApplyCompletion(const QString &input, const TNameCompletion &completion,
                        const QString &name) {
  // Example: "hi jo" with wordStart 3 and the name "John" gives "hi John".
  return input.left(completion.wordStart) + name;
}

QString TrafficText(std::uint64_t bytes) {
  // Exactly 1 MiB still shows as "1024.00 KB". 1536 bytes show as "1.50 KB", and 1048577 bytes
  // show as "1.00 MB".
  if (bytes <= 1024 * 1024)
    return QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
  return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" MB");
}
