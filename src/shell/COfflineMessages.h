#pragma once
// TOfflineMessages: the private messages that reached the user while signed
// out, as the chat server hands them over after the sign-in. They are kept in
// memory for the run, listed in the "Offline Private Messages" window, and
// delivered into a conversation on "Respond To Selected Message".
//
// Each entry keeps what came as data (sender, sending time, text with its
// markup); the window shows the plain copy beside it and never reads anything
// back from what it shows.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TSessionSupervisor;

struct TMsgContainer {
  QString sender;
  QDateTime sent;    // the sending time, or the arrival time when none was sent
  QString text;      // as received, with markup
  QString plainText; // the plain copy, for the list
};

class TOfflineMessages : public QObject {
  Q_OBJECT
public:
  explicit TOfflineMessages(TSessionSupervisor &session, QObject *parent = nullptr);

  const QList<TMsgContainer> &Messages() const { return messages_; }

  // An offline message of the chat connection. A sender the private-message
  // rule refuses is dropped without notice; otherwise the message is listed at
  // the end and the window is asked to show. Until the first contact list of
  // the run has arrived, a refused message waits for it and is judged again
  // then, so that a contact's message is not lost to a list not read yet.
  void HandleOfflineMessage(const QString &sender, const QDateTime &sent, const QString &text);
  // "Respond To Selected Message": every message of the selected row's sender,
  // oldest first, goes into the conversation with that sender after one
  // separator. The rows stay. Nothing happens for a row that does not exist.
  void RespondTo(int row);
  // "Remove" (after the question) and "Clear All Messages".
  void Remove(int row);
  void Clear();

  // ---- what it asks of the rest of the program
  // The private-message rule: whether messages from that sender are accepted.
  // Unset: Game Mode and the block list refuse, then the privacy choice
  // decides ("Anyone", "Nobody", or contacts only).
  std::function<bool(const QString &sender)> AcceptsMessagesFrom;
  // The plain copy of a message text (tags and colour escapes removed).
  // Unset: the text as it came.
  std::function<QString(const QString &text)> PlainCopy;
  // Puts one item into the conversation with the sender, opening it: the
  // separator (the one-character text 03, not offline), then each message with
  // offline set and its sending time.
  std::function<void(const QString &sender, const QString &text, bool offline,
                     const QDateTime &sent)>
      DeliverToConversation;

  // The separator that opens a run of offline messages in a conversation.
  static constexpr char16_t kSeparator = 0x03;

signals:
  void messageAdded(int row);
  void messageRemoved(int row);
  void cleared();
  // A message was listed: the window shows itself when hidden.
  void showWanted();

private:
  bool Accepts(const QString &sender) const;
  void List(const QString &sender, const QDateTime &sent, const QString &text);
  void ContactListArrived();

  TSessionSupervisor &session_;
  QList<TMsgContainer> messages_;
  bool contactListSeen_ = false;
  struct TWaiting {
    QString sender;
    QDateTime sent;
    QString text;
  };
  QList<TWaiting> waiting_; // refused before the contact list came
};
