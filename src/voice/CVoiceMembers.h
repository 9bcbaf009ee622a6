#pragma once
// TVoiceMembers: who of the room is on its voice channel (names lower-cased,
// in the order they came), and the listeners counter the voice server
// reports: its text, underlined when the server counts other voice users than
// the room's members on the list. A member the user voice-blocked is blocked
// on the connection as soon as he is on the channel. Owned by TRoomVoice.

#include <QString>
#include <QStringList>

#include <functional>

class TVoiceMembers {
public:
  // Each returns whether the list changed.
  bool Joined(const QString &name);
  bool Left(const QString &name);
  void SetList(const QStringList &names);
  void Clear() { names_.clear(); }
  // The server's listeners text and its count of voice users, against the
  // room's members.
  void SetListeners(const QString &text, int voiceUsers, const QStringList &roomMembers);

  const QStringList &Names() const { return names_; }
  const QString &ListenersText() const { return listenersText_; }
  bool ListenersUnderlined() const { return listenersUnderlined_; }

  // Whether the user voice-blocked a name; the connection's block of a name.
  std::function<bool(const QString &name)> IsBlocked;
  std::function<void(const QString &name)> Block;

private:
  // The block list is asked with `asked`; the connection blocks `name`.
  void BlockIfWanted(const QString &asked, const QString &name);

  QStringList names_; // lower-cased
  QString listenersText_ = QStringLiteral("0");
  bool listenersUnderlined_ = false;
};
