/*
 * Runs the demo account from three clock timers. A repeating post timer cycles through fixed lobby
 * lines, a repeating reply timer sends queued private answers once they are due, and a one-shot
 * visit timer sends the account back to the lobby after an invitation. Every outward act goes
 * through the TDemoBotActions callbacks. Every text it sends is wrapped by StyledReply in the same
 * style header and formatting. Private messages queue at most one answer per partner, and the
 * partner sees typing until the answer is sent.
 */
#include "CDemoBot.h"

#include "common/UText.h"
#include "compose/UPMText.h"
#include "compose/UStyleHeader.h"

namespace {

const QStringList &LobbyLines() {
  static const QStringList lines = {
      QStringLiteral("Welcome to the lobby! Say hello, everyone here is friendly."),
      QStringLiteral("Tip: right-click a name in the list to send a private message."),
      QStringLiteral("Add me to your contacts and I will add you back at once."),
      QStringLiteral("Try /me in a post to send an action."),
      QStringLiteral("Statuses you set show up in your contacts' status history."),
      QStringLiteral("A short clip to try the video viewer: "
                     "https://www.youtube.com/watch?v=aB3dE5gH7jK"),
  };
  return lines;
}

// Quoting a message back keeps only a short part of its plain copy: no style
// header, formatting or tattoo, the body read back from UTF-8.
QString ShortQuote(const QString &message) {
  // Reduced to its plain body first, so neither the style header nor markup ends up in the quote.
  const QString text = DecodeBody(PlainCopy(message));
  QString quote = text.left(120);
  // Control characters such as line breaks become spaces, so the quote stays on one line of the
  // reply.
  for (QChar &c : quote)
    if (c.unicode() < 32)
      c = u' ';
  // Only a cut text gets the two trailing dots: a 150-character body gives its first 120
  // characters plus "..".
  return text.size() > 120 ? quote + QStringLiteral("..") : quote;
}

} // namespace

const QString TDemoBot::kDemoFileName = QStringLiteral("Kivora Demo.txt");

QByteArray TDemoBot::DemoFileBytes() {
  return QByteArrayLiteral(
      "This small file came from the demo account of your local Kivora network.\r\n"
      "It travelled through the file server: offered on the chat server, accepted\r\n"
      "by you, and written beside its target under a temporary name until every\r\n"
      "byte was in.\r\n");
}

bool TDemoBot::AsksForAFile(const QString &message) {
  // Any occurrence counts, in any case, so "Files?" and "profile" both lead to the file offer.
  return DecodeBody(PlainCopy(message)).contains(QLatin1String("file"), Qt::CaseInsensitive);
}

TDemoBot::TDemoBot(TDemoBotActions actions, TClock &clock, QString account, QString lobby,
                   int postIntervalMs, int replyDelayMs)
    : actions_(std::move(actions)), clock_(clock), account_(std::move(account)),
      lobby_(std::move(lobby)), replyDelayMs_(replyDelayMs) {
  // Start enables the post timer, PrivateMessage the reply timer and Invited the visit timer.
  post_ = clock_.CreateTimer(postIntervalMs, [this] { PostNow(); });
  // The reply timer's interval is at least 1 ms, even when replyDelayMs is 0 or negative.
  reply_ = clock_.CreateTimer(std::max(1, replyDelayMs), [this] { ReplyDue(); });
  // When the visit time is over, the account enters the lobby again.
  visit_ = clock_.CreateOneShotTimer(kVisitMs, [this] { actions_.Enter(account_, lobby_); });
}

TDemoBot::~TDemoBot() = default;

void TDemoBot::Start() {
  actions_.Enter(account_, lobby_);
  // A non-positive interval leaves automatic posting off, but the account still joins the lobby.
  if (post_->Interval() > 0)
    post_->SetEnabled(true);
}

void TDemoBot::PostNow() {
  const QStringList &lines = LobbyLines();
  // Posts carry the same style header and format as the replies.
  actions_.Say(account_, lobby_, StyledReply(lines[nextPost_ % lines.size()]), false);
  ++nextPost_;
}

void TDemoBot::Invited(const QString &inviter, const QString &room) {
  // An invitation that comes during a visit gets no answer at all.
  if (visit_->Enabled())
    return; // one visit at a time
  actions_.Enter(account_, room);
  actions_.Say(
      account_, room,
      StyledReply(
          QStringLiteral("Thanks for the invitation, %1! I will stay a minute.").arg(inviter)),
      false);
  // The one-shot timer brings the account back to the lobby after kVisitMs.
  visit_->SetEnabled(true);
}

void TDemoBot::ContactRequest(const QString &from) {
  // Accepting is adding the requester back.
  actions_.Befriend(account_, from);
}

// A teal-to-purple name blend and a grey text shadow in the header, and bold Verdana with a
// green-to-blue colour blend in the body, which EncodeBody encodes after the header.
QString TDemoBot::StyledReply(const QString &text) {
  TOutgoingStyle style;
  style.avatar = kAvatar;
  style.nameBlend = true;
  style.blendFrom = QColor(0x00, 0x80, 0x80);
  style.blendTo = QColor(0x80, 0x00, 0x80);
  style.textShadow = true;
  style.textShadowStyle = QStringLiteral("Standard");
  style.textShadowColour = QColor(0xA0, 0xA0, 0xA0);
  TOutgoingFormat format;
  format.face = QStringLiteral("Verdana");
  format.bold = true;
  format.effect = TColourEffect::Blend;
  format.colourList = QStringLiteral("#008000,#0000FF");
  return WriteStyleHeader(style) + EncodeBody(FormattedText(format, text));
}

void TDemoBot::PrivateMessage(const QString &from, const QString &text) {
  // This check comes before the buzz case, so once 50 answers are waiting even a buzz gets no
  // reply.
  if (static_cast<int>(replies_.size()) >= kMaxPendingReplies)
    return; // a flood of messages gets no more answers
  // A second message from a partner who is still waiting is dropped, not queued.
  for (const TReply &r : replies_)
    if (SameName(r.to, from))
      return; // one answer at a time per partner
  // A buzz skips the queue and the typing notice, and it takes no reply slot.
  if (text == u"<buzz>") {
    // A buzz is answered with a buzz, at once.
    actions_.Whisper(account_, from, text);
    return;
  }
  QString reply = QStringLiteral("Hi %1! I am the demo account of this local network. You "
                                 "wrote: %2")
                      .arg(from, ShortQuote(text));
  // HandFile's result chooses which text is queued; the file offer itself is made at once, while
  // this reply waits its delay like any other.
  if (AsksForAFile(text)) {
    // Asked for a file: a small one is offered at once.
    reply = actions_.HandFile(account_, from, kDemoFileName, DemoFileBytes())
                ? QStringLiteral("Hi %1! Here is a small file for you: accept it to try a "
                                 "transfer.")
                      .arg(from)
                : QStringLiteral("Hi %1! I cannot send files: this network has no file server.")
                      .arg(from);
  }
  // The partner sees typing until ReplyDue sends the answer and clears it.
  actions_.Typing(account_, from, true);
  // Every reply is due now plus the same delay, so the deque stays ordered by due time and
  // ReplyDue can stop at the first reply not yet due.
  replies_.push_back({from, StyledReply(reply), clock_.TickCount() + replyDelayMs_});
  if (!reply_->Enabled())
    reply_->SetEnabled(true);
}

void TDemoBot::ReplyDue() {
  const std::int64_t now = clock_.TickCount();
  // With a 2000 ms delay, messages at ticks 1000 and 1500 are due at 3000 and 3500; a timer run at
  // 3200 sends the first and leaves the second.
  while (!replies_.empty() && replies_.front().due <= now) {
    const TReply reply = replies_.front();
    replies_.pop_front();
    actions_.Typing(account_, reply.to, false);
    actions_.Whisper(account_, reply.to, reply.text);
  }
  // The timer stops when nothing is waiting, and the next queued reply turns it back on.
  if (replies_.empty())
    reply_->SetEnabled(false);
}
