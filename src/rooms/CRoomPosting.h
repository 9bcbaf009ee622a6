#pragma once
// TRoomPosting: what the user sends to a room. It takes the input line
// (classified into a post, an action or a command word, kept in the input
// history), expands the post variables, hands a post to the translation
// queue when a translation is chosen, puts the room's style header and the
// shared format in front and cuts the text into at most two pieces sent
// 500 ms apart; what does not fit, or cannot go while disconnected, returns
// to the input. Owned by the room session, which forwards the user's sending
// to it and lends it the room's state.

#include "compose/UStyleHeader.h"
#include "platform/CClock.h"
#include "rooms/URoomInput.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TRoomSession;
class TSessionSupervisor;
class TTranslationQueue;

class TRoomPosting {
public:
  static constexpr int kPiecePauseMs = 500;
  static constexpr int kMaxPieces = 2;

  TRoomPosting(TRoomSession &room, TSessionSupervisor &session);
  ~TRoomPosting();

  // The shared outgoing style and format (the conversations' own records).
  void SetOutgoing(const TOutgoingStyle *style, const TOutgoingFormat *format);
  void SetTranslationQueue(TTranslationQueue *queue) { outgoing_ = queue; }
  const TInputHistory &History() const { return history_; }
  std::optional<QString> HistoryBack() { return history_.Back(); }
  std::optional<QString> HistoryForward() { return history_.Forward(); }

  // The input line as typed: a post, an action or a command word.
  void Send(const QString &input);
  void PostText(const QString &text, bool action);
  // A prepared line whose "<username>" stands for member (see TRoomSession).
  void SendWithMember(const QString &line, const QString &member);
  void PostTextWithMember(const QString &text, const QString &member);
  // The status line's text, posted once.
  void PostStatusLine(const QString &text);
  // "/t": the thought bubble, an action whose marks stay black.
  void PostThought(const QString &argument);
  // The variables a post expands ("<room>", "<count>" ...).
  TPostVariables PostVariables() const;

  // The pause between pieces, exposed for tests.
  std::unique_ptr<TTimer> tiPieces;

private:
  // The line classified and sent; fill (when given) makes each part of it
  // (the text or the command's argument), which is then expanded already.
  void SendLine(const QString &line, const std::function<QString(const QString &)> &fill);
  void SendNextPiece();
  void PostExpanded(const QString &expanded, bool action);
  // An action whose body already carries its format (the thought bubble):
  // only the style header goes in front.
  void PostPrepared(const QString &body);
  // Cuts the text into at most two pieces, each sent as the header and
  // format(piece), 500 ms apart.
  void QueuePieces(const QString &text, bool action,
                   const std::function<QString(const QString &)> &format);

  TRoomSession &room_;
  TSessionSupervisor &session_;
  const TOutgoingStyle *style_ = nullptr;
  const TOutgoingFormat *format_ = nullptr;
  TOutgoingStyle defaultStyle_;
  TOutgoingFormat defaultFormat_;
  TInputHistory history_;
  struct TPiece {
    QString wire;
    QString shown;
    bool action;
  };
  QList<TPiece> pieces_;
  QString lastStatusPosted_;
  TTranslationQueue *outgoing_ = nullptr;
  bool expanded_ = false; // set while a prepared text is already expanded
};
