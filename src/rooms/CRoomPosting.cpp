/*
 * Turns what the user sends to a room into timed wire posts. SendLine cleans, records and
 * classifies the input line. PostText checks the connection, expands variables and may hand the
 * text to the translation queue. PostExpanded or PostPrepared choose the format, and QueuePieces
 * splits and encodes the text into pieces_. SendNextPiece then sends one piece per tiPieces tick.
 * The shared flag expanded_ is raised for the length of a call whose text is already expanded, so
 * that PostText and PostThought skip their own expansion.
 */
#include "rooms/CRoomPosting.h"

#include "compose/CTranslator.h"
#include "compose/UPMText.h"
#include "rooms/CButtonBar.h"
#include "rooms/CRoomCommands.h"
#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"
#include "shell/CSessionSupervisor.h"

#include <QScopedValueRollback>

TRoomPosting::TRoomPosting(TRoomSession &room, TSessionSupervisor &session)
    : room_(room), session_(session) {
  // The timer starts disabled. QueuePieces sends the first piece at once, and SendNextPiece
  // switches the timer on so that each later piece waits kPiecePauseMs.
  tiPieces = session_.Clock().CreateTimer();
  tiPieces->SetInterval(kPiecePauseMs);
  tiPieces->OnTimer = [this] { SendNextPiece(); };
}

TRoomPosting::~TRoomPosting() = default;

// Both pointers are borrowed, and the caller must keep the records alive. A null pointer makes
// PostExpanded, QueuePieces and PostThought fall back to the default records.
void TRoomPosting::SetOutgoing(const TOutgoingStyle *style, const TOutgoingFormat *format) {
  style_ = style;
  format_ = format;
}

void TRoomPosting::Send(const QString &input) {
  SendLine(input, {});
}

void TRoomPosting::SendLine(const QString &line,
                            const std::function<QString(const QString &)> &fill) {
  QString text = line;
  // A pasted multi-line text becomes one line. A line that is empty or all blanks is neither
  // stored in the history nor sent.
  text.remove(u'\r').remove(u'\n');
  if (text.trimmed().isEmpty())
    return;
  // The line goes into the history before it is classified, so command words are recalled too.
  history_.Add(text);
  const TRoomInput classified = ClassifyInput(text, *room_.smileys_);
  // A filled text is expanded already.
  const QScopedValueRollback<bool> expanded(expanded_, fill ? true : expanded_);
  // Only the post text or the command's argument passes through fill; the command word itself is
  // never filled.
  const auto part = [&fill](const QString &piece) { return fill ? fill(piece) : piece; };
  switch (classified.kind) {
  case TRoomInput::Post:
  case TRoomInput::Action:
    PostText(part(classified.text), classified.kind == TRoomInput::Action);
    break;
  case TRoomInput::Command:
    room_.commands_->Run(classified.word, part(classified.argument));
    break;
  }
}

void TRoomPosting::PostText(const QString &text, bool action) {
  if (!session_.Connected()) {
    room_.ShowStatusLine(QStringLiteral("Not connected: your post is back in the input box."));
    emit room_.inputRestored(text);
    return;
  }
  const QString expanded = expanded_ ? text : ExpandVariables(text, PostVariables());
  const std::optional<TTranslationCodes> codes =
      room_.OutgoingTranslation ? room_.OutgoingTranslation() : std::nullopt;
  // A post goes through the queue also when no translation is chosen but earlier submissions are
  // still waiting, so it is not sent ahead of them.
  if (outgoing_ && (codes || outgoing_->Waiting() > 0)) {
    outgoing_->Submit(expanded, codes, [this, action](const QString &translated) {
      // The translation can arrive later. By then the user may have left the room or lost the
      // connection, and the translated text is then dropped.
      if (room_.InRoom() && session_.Connected())
        PostExpanded(translated, action);
    });
    return;
  }
  PostExpanded(expanded, action);
}

TPostVariables TRoomPosting::PostVariables() const {
  TPostVariables variables;
  variables.now = session_.Clock().Now();
  variables.room = room_.RoomName();
  variables.blockCount = room_.Prefs().blockList.Count();
  variables.memberCount = room_.Members().Count();
  variables.version = TRoomSession::VersionText();
  variables.systemText = [this](const QString &name) {
    return room_.SystemTextOrFallback(name, {});
  };
  return variables;
}

void TRoomPosting::SendWithMember(const QString &line, const QString &member) {
  // Variables are expanded first and the member name is filled afterwards, so a name that looks
  // like "<room>" stays as typed. The name is captured by reference, which holds because SendLine
  // uses fill only during this call.
  SendLine(line, [this, &member](const QString &part) {
    return FillMemberName(ExpandVariables(part, PostVariables()), member);
  });
}

void TRoomPosting::PostTextWithMember(const QString &text, const QString &member) {
  const QScopedValueRollback<bool> expanded(expanded_, true);
  PostText(FillMemberName(ExpandVariables(text, PostVariables()), member), false);
}

void TRoomPosting::PostExpanded(const QString &expanded, bool action) {
  const TOutgoingFormat &format = format_ ? *format_ : defaultFormat_;
  QueuePieces(expanded, action,
              [&format](const QString &piece) { return FormattedText(format, piece); });
}

// Unlike PostText, a disconnected prepared post only shows the status line and does not return to
// the input box.
void TRoomPosting::PostPrepared(const QString &body) {
  if (!session_.Connected()) {
    room_.ShowStatusLine(QStringLiteral("Not connected: your post is back in the input box."));
    return;
  }
  QueuePieces(body, true, [](const QString &piece) { return piece; });
}

void TRoomPosting::QueuePieces(const QString &text, bool action,
                               const std::function<QString(const QString &)> &format) {
  const TOutgoingStyle &style = style_ ? *style_ : defaultStyle_;
  const QString header = WriteRoomStyleHeader(style, room_.voiceBarColours);
  // The room a piece may take is what PieceRoom leaves after the wire length of the header plus
  // the format's marks around an empty text.
  const int room = PieceRoom(WireLength(header + format(QString())));
  const TPieces pieces = SplitIntoPieces(text, room, kMaxPieces);
  // Each piece keeps both its encoded wire form and its formatted text.
  for (const QString &piece : pieces.pieces) {
    const QString formatted = header + format(piece);
    pieces_.append({EncodeBody(formatted), formatted, action});
  }
  // Pieces that fit are still sent; only the text past kMaxPieces pieces returns to the input box.
  if (!pieces.rest.isEmpty()) {
    room_.ShowStatusLine(QStringLiteral("Post too long: the rest is back in the input box."));
    emit room_.inputRestored(pieces.rest);
  }
  // While the timer runs, new pieces wait behind the queued ones; when it is idle, the first piece
  // goes out now.
  if (!tiPieces->Enabled())
    SendNextPiece();
}

void TRoomPosting::PostStatusLine(const QString &text) {
  if (text.isEmpty() || text == lastStatusPosted_)
    return;
  // The text is remembered before posting, so a repeat is skipped even if the first post failed
  // because the connection was down.
  lastStatusPosted_ = text;
  PostText(text, false);
}

// An empty queue stops the timer. Otherwise the tick sends one piece and keeps the timer running
// for the next one.
void TRoomPosting::SendNextPiece() {
  if (pieces_.isEmpty()) {
    tiPieces->SetEnabled(false);
    return;
  }
  const TPiece piece = pieces_.takeFirst();
  if (room_.Prefs().renderImmediately)
    room_.ShowPost(room_.OwnName(), piece.wire, piece.action, true);
  if (piece.action)
    session_.Client().SendRoomAction(piece.wire);
  else
    session_.Client().SendRoomPost(piece.wire);
  if (!tiPieces->Enabled())
    tiPieces->SetEnabled(true);
}

void TRoomPosting::PostThought(const QString &argument) {
  // The bubble's own marks stay black; only the thought takes the format.
  const TOutgoingFormat &format = format_ ? *format_ : defaultFormat_;
  // The format's open marks are closed before the final ")", so the bubble's closing mark stays
  // outside them. With bold and italic, closings is "</b></i>".
  QString closings;
  if (format.bold)
    closings += QStringLiteral("</b>");
  if (format.italic)
    closings += QStringLiteral("</i>");
  if (format.underline)
    closings += QStringLiteral("</u>");
  const QString thought = expanded_ ? argument : ExpandVariables(argument, PostVariables());
  PostPrepared(QStringLiteral("\x1b[#000000m. o O ( ") + FormattedText(format, thought) +
               QStringLiteral(" \x1b[#000000m<font face=\"arial\" size=\"10\">") + closings + u')');
}
