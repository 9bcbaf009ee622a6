/*
 * Runs one private-message window. Incoming messages wait in pending_ until the view reports its
 * page ready; each is then filtered, styled and emitted as a rendered line. Outgoing text passes
 * the flood checks, commands and optional translation, and is then split into pieces. The pieces
 * are sent one per timer tick and echoed through the same queue. The file transfer, the direct
 * call and the post translations belong to it, and their lines are shown as system lines. Presence
 * changes, buzzes, typing notices, input history, link clicks and View Recent are handled here
 * too.
 */
#include "conversations/CConversation.h"
#include "conversations/CDirectCall.h"
#include "files/CFileTransfer.h"

#include "conversations/UArchiveView.h"

#include "common/UColour.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "compose/CPostTranslations.h"
#include "compose/CTranslator.h"
#include "compose/UPostLine.h"
#include "conversations/CConversationManager.h"
#include "conversations/UAvatars.h"
#include "markup/CSmileys.h"
#include "markup/ULinks.h"
#include "markup/UMarkup.h"
#include "settings/CDisplayStyles.h"
#include "settings/ULanguage.h"
#include "shell/CContacts.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QString Lower(const QString &text) {
  return text.toLower();
}

} // namespace

TConversation::TConversation(TConversationManager &manager, QString partner)
    : manager_(manager), partner_(std::move(partner)) {
  TClock &clock = manager_.Clock();
  // lastSent_ is kept only while this timer runs; Send's duplicate check asks whether the timer is
  // enabled.
  tiLastSent = clock.CreateTimer(kLastSentMs, [this] {
    tiLastSent->SetEnabled(false);
    lastSent_.clear();
  });
  tiTyping = clock.CreateTimer(kTypingMs, [this] { tiTypingTimer(); });
  // This timer fires once and turns itself off. While it runs, Buzz refuses to send another buzz.
  tiBuzz = clock.CreateTimer(kBuzzMs, [this] { tiBuzz->SetEnabled(false); });
  tiPieces = clock.CreateTimer(kPiecePauseMs, [this] { SendNextPiece(); });
  rc_.Smileys = &manager_.Smileys();
  files_ = manager_.CreateFileTransfer(partner_);
  connect(files_.get(), &TFileTransfer::line, this,
          [this](const QString &html) { SystemLine(html, QStringLiteral("FileTransfer.png")); });
  call_ = manager_.CreateDirectCall(partner_);
  // The call reads the threshold through this lambda each time, so a later "/th" command takes
  // effect in a running call.
  call_->Threshold = [this] { return threshold_; };
  connect(call_.get(), &TDirectCall::line, this,
          [this](const QString &html, const QString &icon) { SystemLine(html, icon); });
  connect(this, &TConversation::callCommand, this, [this](const QString &command) {
    // "/ping" and "/lag" ask for a visible ping; the other commands Send forwards ("/speed",
    // "/speedtest", "/calibrate") start a speed test.
    if (command == u"/ping" || command == u"/lag")
      call_->VisiblePing();
    else
      call_->SpeedTest();
  });
  // Without a translator, translations_ and outgoing_ stay null, and Send sends every text as
  // typed.
  if (manager_.translator) {
    translations_ = std::make_unique<TPostTranslations>(*manager_.translator);
    translations_->Render = [this](const QString &markup, const QString &sender) {
      return FragmentHtml(LineContext(), sender, markup);
    };
    translations_->LanguageOf = [this](const QString &sender) {
      return manager_.TranslationLanguageOf ? manager_.TranslationLanguageOf(sender) : QString();
    };
    translations_->IsOwn = [this](const QString &sender) { return manager_.IsOwnName(sender); };
    connect(translations_.get(), &TPostTranslations::contentModified, this,
            &TConversation::contentModified);
    connect(translations_.get(), &TPostTranslations::systemLine, this,
            [this](const QString &html) { SystemLine(html, QStringLiteral("Information.png")); });
    outgoing_ = std::make_unique<TTranslationQueue>(*manager_.translator);
  }
}

TConversation::~TConversation() = default;

int TConversation::LineLimit() const {
  bool ok = false;
  // The limit setting is text; a value that is not a number gives 1000.
  const int limit = manager_.Prefs().limit.toInt(&ok);
  return ok ? limit : 1000;
}

// ---- opening

void TConversation::PageReady() {
  // The view reports its page loaded, so no wait for the view follows.
  if (ready_)
    return;
  // Each text part is HTML-escaped; only the View Recent link is raw markup.
  const QString started =
      HtmlEscaped(
          LangText(u"txt_msg_pm_started_with", QStringLiteral("Private Message started with"))) +
      u' ' + HtmlEscaped(partner_) + u' ' +
      HtmlEscaped(LangText(u"txt_msg_pm_started_with_on", QStringLiteral("on"))) + u' ' +
      HtmlEscaped(LineDateTimeText(manager_.Clock().Now())) + QStringLiteral(". ") +
      QStringLiteral("<a href=\"aview:recent\" class=\"hlink\">") +
      HtmlEscaped(LangText(u"txt_msg_pm_started_with_view_recent", QStringLiteral("View Recent"))) +
      QStringLiteral("</a>");
  SystemLine(started, QStringLiteral("Information.png"));
  // ready_ is set before ShowQueued, because ShowQueued only loops while ready_ is true.
  ready_ = true;
  emit becameReady();
  ShowQueued();
}

// ---- incoming

void TConversation::Deliver(const QString &sender, const QString &text, bool offline,
                            const QDateTime &sent) {
  const bool own = manager_.IsOwnName(sender);
  // Only live messages from others pass through the burst filter; offline and own messages skip
  // it. A blocked message never enters the queue.
  if (!offline && !own && !burst_.Admit(manager_.Clock().TickCount())) {
    manager_.RaiseRoomStatusLine(QStringLiteral("Fast PM Filter: ") + sender +
                                 QStringLiteral("'s Message Blocked."));
    return;
  }
  pending_.enqueue({sender, text, offline, sent});
  if (ready_)
    ShowQueued();
}

void TConversation::ShowQueued() {
  while (ready_ && !pending_.isEmpty())
    ShowOne(pending_.dequeue());
}

void TConversation::TypingNotice(bool typing) {
  emit typingText(partner_ +
                  (typing ? QStringLiteral(" is typing") : QStringLiteral(" is no longer typing")));
}

QString TConversation::IconPrefix(const QString &icon) const {
  return IconPrefixHtml(manager_.ProgramFolder(), icon);
}

TLineContext TConversation::LineContext() const {
  return {manager_.Prefs(), manager_.Styles(), manager_.ProgramFolder(), rc_};
}

void TConversation::SystemLine(const QString &html, const QString &icon) {
  const QString line = SystemLineHtml(LineContext(), html, icon);
  // A line that arrives while the window is in the background asks for a flash.
  if (!Foreground())
    emit flashWanted();
  emit lineRendered(line, kSystemUser);
}

void TConversation::ShowBuzz() {
  SystemLine(QStringLiteral("Buzz!"), QStringLiteral("Buzz.png"));
  manager_.RaiseBuzzAlert();
  if (manager_.Prefs().shakeWindowBuzz)
    emit shakeWanted();
}

QString TConversation::NameHtml(const QString &sender, bool own, const TStyleHeader &header,
                                QString *textShadow) const {
  return NameLinkHtml(LineContext(), sender, own, header, QStringLiteral("Arial"),
                      QStringLiteral(": "), textShadow);
}

void TConversation::ShowOne(const TPMItem &item) {
  // The offline separator and "<buzz>" are shown as system lines, not as posts.
  if (item.text == TConversationManager::kOfflineSeparator) {
    SystemLine(QStringLiteral("Offline Private Messages:"));
    return;
  }
  if (item.text == u"<buzz>") {
    ShowBuzz();
    return;
  }
  const TPreferences &prefs = manager_.Prefs();
  const QString plain = PlainCopy(item.text);
  // When pmNoFilters is off, the plain copy is checked. A blocked post only raises a room status
  // line and shows nothing.
  if (!prefs.pmNoFilters) {
    switch (FilterPlainCopy(plain, manager_.Smileys())) {
    case TPMFilterVerdict::TooManySmileys:
      manager_.RaiseRoomStatusLine(QStringLiteral("PM Smiley Filter: ") + item.sender +
                                   QStringLiteral(" Post Blocked. Too Many Smilies."));
      return;
    case TPMFilterVerdict::Blank:
      manager_.RaiseRoomStatusLine(QStringLiteral("PM Blank Post Filter: ") + item.sender +
                                   QStringLiteral("'s Post Blocked."));
      return;
    case TPMFilterVerdict::Pass:
      break;
    }
  }
  const bool own = manager_.IsOwnName(item.sender);
  if (!own) {
    if (!Foreground()) {
      emit flashWanted();
      // The popup is offered only for live messages and only with popupContactPM on.
      manager_.RaiseMessageAlert(item.sender, plain, !item.offline && prefs.popupContactPM);
    }
    emit typingText(partner_ + QStringLiteral(" is no longer typing"));
  }
  emit startedText(QStringLiteral("Last Msg: ") + LineDateTimeText(manager_.Clock().Now()));

  QString body = item.text;
  // The header is cut off the body before rendering. With no header, an empty TStyleHeader leaves
  // the name styling at its defaults.
  const std::optional<QString> headerText = TakeStyleHeader(body);
  const TStyleHeader header = headerText ? ParseStyleHeader(*headerText) : TStyleHeader();
  QString textShadow;
  const QString name = NameHtml(item.sender, own, header, &textShadow);

  // The live stamp uses the current time inside a div that stampsShown_ shows or hides. The
  // offline stamp uses the sent time and sits outside that div.
  const QString liveStamp =
      item.offline ? QString() : u'[' + LineTimeText(manager_.Clock().Now()) + QStringLiteral("] ");
  const QString offlineStamp =
      item.offline ? u'[' + HtmlEscaped(LineDateTimeText(item.sent)) + QStringLiteral("] ")
                   : QString();
  // An avatar is shown only when the header has AV and the manager provides AvatarMarkup.
  const QString avatar = header.Value(u"AV") && manager_.AvatarMarkup
                             ? manager_.AvatarMarkup(*header.Value(u"AV"))
                             : QString();
  const QString head = QStringLiteral("<div id=timestamp style=\"display: ") +
                       (stampsShown_ ? QStringLiteral("inline") : QStringLiteral("None")) +
                       QStringLiteral("\">") + liveStamp + QStringLiteral(" </div>") + avatar +
                       offlineStamp + name;

  int number = 0;
  const QString rendered = BodyHtml(LineContext(), item.sender, body, std::nullopt, &number);
  // The closing font tag is added only when NameHtml opened a text shadow.
  const QString line =
      head + textShadow + rendered + (textShadow.isEmpty() ? QString() : QStringLiteral("</font>"));
  emit lineRendered(line, item.sender);
  // The translations receive the body without its header, along with the number BodyHtml gave this
  // post.
  if (translations_)
    translations_->PostShown(item.sender, body, number);
  manager_.RaiseMessageShown(partner_, item.sender, item.text);
}

// ---- presence

void TConversation::SetPresence(bool online, const QString &status, bool force, bool quiet) {
  // A line is shown when forced, on first going idle, or on returning from idle. Example: idle
  // while not yet shown as idle gives "is now idle"; a later online status other than idle gives
  // "has returned from idle". quiet suppresses the line, but shownIdle_ is still updated.
  emit statusText(status.isEmpty() ? partner_ : partner_ + QStringLiteral(" - ") + status, online);
  const bool idle = online && status == kStatusIdle;
  const bool returned = online && !idle && shownIdle_;
  if (!quiet && (force || (idle && !shownIdle_) || returned)) {
    QString icon, phrase;
    if (!online) {
      icon = QStringLiteral("BuddyOffline.png");
      phrase = QStringLiteral(" is now offline (");
    } else if (idle) {
      icon = QStringLiteral("BuddyIdle.png");
      phrase = QStringLiteral(" is now idle (");
    } else if (returned) {
      icon = QStringLiteral("BuddyOnline.png");
      phrase = QStringLiteral(" has returned from idle (");
    } else {
      icon = QStringLiteral("BuddyOnline.png");
      phrase = QStringLiteral(" is now online (");
    }
    SystemLine(HtmlEscaped(partner_) + HtmlEscaped(phrase) +
                   HtmlEscaped(LineDateTimeText(manager_.Clock().Now())) + QStringLiteral(")."),
               icon);
  }
  shownIdle_ = idle;
}

// ---- sending

void TConversation::Send(const QString &input) {
  // Sending ends the typing notice; the next key press announces typing again.
  tiTyping->SetEnabled(false);
  typingAnnounced_ = false;
  QString text = input;
  // Line breaks are removed before the checks, so the duplicate test compares what would be sent.
  text.remove(u'\r').remove(u'\n');
  const std::int64_t now = manager_.Clock().TickCount();
  // Flood means a send within kFloodMs of the previous one, or the same text (letter case ignored)
  // while tiLastSent runs. Blocked text goes back to the input box. The tick and lastSent_ are
  // recorded even for blank text.
  if ((sentBefore_ && now - lastSendTick_ < kFloodMs) ||
      (tiLastSent->Enabled() && text.compare(lastSent_, Qt::CaseInsensitive) == 0)) {
    SystemLine(QStringLiteral("Outgoing flood detected. Your message has not been sent."));
    emit inputRestored(text);
    return;
  }
  sentBefore_ = true;
  lastSendTick_ = now;
  lastSent_ = text;
  tiLastSent->Restart();
  if (text.trimmed().isEmpty())
    return;
  // History keeps at most kHistoryLimit entries and drops the oldest. The cursor is parked one
  // past the end.
  if (history_.size() > kHistoryLimit - 1)
    history_.removeFirst();
  history_.append(text);
  historyCursor_ = int(history_.size());

  const QString lower = Lower(text);
  // Commands must match the whole line, compared in lower case. They still enter the history.
  if (lower == u"/ping" || lower == u"/lag" || lower == u"/speed" || lower == u"/speedtest" ||
      lower == u"/calibrate") {
    emit callCommand(lower);
    return;
  }
  if (lower.startsWith(QLatin1String("/th "))) {
    // ThresholdFromCommand gets the text as typed, not the lower-case copy.
    threshold_ = ThresholdFromCommand(text);
    SystemLine(QStringLiteral("Threshold changed to: %1.").arg(threshold_),
               QStringLiteral("Call.png"));
    return;
  }
  const std::optional<TTranslationCodes> codes = OutgoingTranslation(
      autoTranslateChoice_, manager_.InterfaceLanguage ? manager_.InterfaceLanguage() : QString());
  // Text without codes also goes through the queue while earlier texts are waiting there.
  if (outgoing_ && (codes || outgoing_->Waiting() > 0)) {
    outgoing_->Submit(text, codes, [this](const QString &translated) { SendPieces(translated); });
    return;
  }
  SendPieces(text);
}

void TConversation::SendPieces(const QString &text) {
  const QString header = WriteStyleHeader(manager_.Style());
  const TOutgoingFormat &format = manager_.Format();
  // The fixed overhead is the header plus the format wrapped around an empty body; PieceRoom turns
  // its wire length into the room left for text.
  const int room = PieceRoom(WireLength(header + FormattedText(format, QString())));
  const TPieces pieces = SplitIntoPieces(text, room);
  for (const QString &piece : pieces.pieces)
    piecesToSend_ << header + EncodeBody(FormattedText(format, piece));
  // Text that did not fit any piece goes back to the input box.
  if (!pieces.rest.isEmpty()) {
    SystemLine(QStringLiteral("Your message was too long to send whole; the rest is back in the "
                              "input box."));
    emit inputRestored(pieces.rest);
  }
  // When the timer is already running, its next tick picks up the new pieces. Otherwise the first
  // piece goes at once.
  if (!tiPieces->Enabled())
    SendNextPiece();
}

void TConversation::SendNextPiece() {
  if (piecesToSend_.isEmpty()) {
    tiPieces->SetEnabled(false);
    return;
  }
  const QString message = piecesToSend_.takeFirst();
  const QString own = manager_.OwnName ? manager_.OwnName() : QString();
  // Each piece is echoed locally under the own name before it is sent to the partner.
  pending_.enqueue({own, message, false, {}});
  ShowQueued();
  if (manager_.SendMessage)
    manager_.SendMessage(partner_, message);
  // The timer stays on only while pieces remain, so one piece goes per tick.
  if (piecesToSend_.isEmpty())
    tiPieces->SetEnabled(false);
  else if (!tiPieces->Enabled())
    tiPieces->SetEnabled(true);
}

void TConversation::KeyPressed(const QString &textAfter) {
  // The snapshot lets tiTypingTimer tell whether the input changed since the last key press.
  typingSnapshot_ = textAfter;
  // Typing is announced once; the timer or Send clears typingAnnounced_.
  if (!typingAnnounced_ && !textAfter.isEmpty()) {
    typingAnnounced_ = true;
    tiTyping->Restart();
    if (manager_.SendTyping)
      manager_.SendTyping(partner_, true);
  }
}

void TConversation::tiTypingTimer() {
  tiTyping->SetEnabled(false);
  QString input = CurrentInput ? CurrentInput() : QString();
  const bool same = input == typingSnapshot_;
  input.remove(u'\r').remove(u'\n');
  // Unchanged or empty input ends the typing notice. Otherwise the timer stops, and
  // typingAnnounced_ stays set.
  if (same || input.isEmpty()) {
    typingAnnounced_ = false;
    if (manager_.SendTyping)
      manager_.SendTyping(partner_, false);
  }
}

std::optional<QString> TConversation::HistoryBack() {
  // At the oldest entry, or with no history, nothing is returned and the cursor stays where it is.
  if (historyCursor_ <= 0 || history_.isEmpty())
    return std::nullopt;
  return history_[--historyCursor_];
}

std::optional<QString> TConversation::HistoryForward() {
  // Moving forward past the last entry parks the cursor one past the end and returns nothing.
  if (historyCursor_ + 1 >= history_.size()) {
    historyCursor_ = int(history_.size());
    return std::nullopt;
  }
  return history_[++historyCursor_];
}

void TConversation::Buzz() {
  if (tiBuzz->Enabled()) {
    emit messageBox(QStringLiteral("You cannot send more than one buzz every 3 seconds!"));
    return;
  }
  if (manager_.SendMessage)
    manager_.SendMessage(partner_, QStringLiteral("<buzz>"));
  // The local echo is a "<buzz>" item, which ShowOne turns into the Buzz line.
  pending_.enqueue(
      {manager_.OwnName ? manager_.OwnName() : QString(), QStringLiteral("<buzz>"), false, {}});
  ShowQueued();
  tiBuzz->SetEnabled(true);
}

// ---- links

QString TConversation::FileLink(const QString &path) {
  // The link carries only a random 64-bit hexadecimal token; the path stays in fileTokens_.
  const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
  fileTokens_.insert(token, path);
  return QStringLiteral("ftcd:a") + token;
}

TLinkAction TConversation::LinkClicked(const QString &address) {
  TLinkAction action;
  const QString lower = Lower(address);
  // Translation links are handled only when translations_ exists; a number above 0 opens the
  // translate menu.
  if (lower.trimmed().startsWith(QLatin1String("usertext:a_")) && translations_) {
    action.number = translations_->TextLinkNumber(address);
    if (action.number > 0)
      action.kind = TLinkAction::TranslateMenu;
    return action;
  }
  if (const std::optional<QString> avatar = AvatarOfDisplayLink(address)) {
    action.kind = TLinkAction::AvatarMenu;
    action.avatar = *avatar;
    return action;
  }
  if (lower.startsWith(QLatin1String("youtube:"))) {
    // The "Hide" link above an embedded video: the rest names its element.
    action.kind = TLinkAction::HideVideo;
    // mid(8) skips "youtube:".
    action.element = address.trimmed().mid(8);
    return action;
  }
  // A name, a translation link without a translator, an avatar link that
  // names no avatar: nothing.
  if (lower == u"about:blank" || lower.startsWith(QLatin1String("user:a")) ||
      lower.startsWith(QLatin1String("usertext:a_")) || lower.startsWith(QLatin1String("aban:")))
    return action;
  if (lower == u"aview:recent") {
    ShowRecent();
    action.kind = TLinkAction::ViewRecent;
    return action;
  }
  if (lower == u"afile:help") {
    const QString port = manager_.FileTransferPort ? manager_.FileTransferPort() : QString();
    emit messageBox(
        QStringLiteral("Error binding file transfer server. Please ensure you have UPnP enabled on "
                       "your network setup (router equipment), Kivora Messenger is allowed via "
                       "your firewall(s), and/or port ") +
        port + QStringLiteral(" is open."));
    action.kind = TLinkAction::FileHelp;
    return action;
  }
  if (lower.startsWith(QLatin1String("ftcd:a"))) {
    // Only a token this conversation gave out names a file; nothing is decoded.
    const auto found = fileTokens_.constFind(address.mid(6));
    // A known token whose file has since gone yields no action.
    if (found != fileTokens_.constEnd() && QFileInfo::exists(*found)) {
      action.kind = TLinkAction::OpenFile;
      action.file = *found;
    }
    return action;
  }
  if (lower == u"aftcancel") {
    action.kind = TLinkAction::CancelFileOffer;
    return action;
  }
  if (IsWebLink(address)) {
    QUrl url = QUrl::fromUserInput(
        lower.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + address : address);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"ftp")) {
      action.kind = TLinkAction::OpenOutside;
      action.url = url;
      emit openUrl(url);
    }
  }
  return action;
}

// ---- View Recent

void TConversation::ShowRecent() {
  if (!manager_.RecentLines)
    return;
  QString day;
  QStringList lines = manager_.RecentLines(partner_, &day);
  // Only the last kRecentLines lines are kept.
  if (lines.size() > kRecentLines)
    lines = lines.mid(lines.size() - kRecentLines);
  for (const QString &line : lines)
    RecentLine(line, day);
}

void TConversation::RecentLine(const QString &line, const QString &day) {
  QString stamp, name, text = line;
  // Splits "[time] name: text". Example: "[10:15] Ann: hi" with day D gives the stamp "[D 10:15]
  // ", the name "Ann" and the text "hi".
  const qsizetype close = text.indexOf(QLatin1String("] "));
  if (close >= 0) {
    stamp = text.left(close + 2);
    text = text.mid(close + 2);
  }
  const qsizetype colon = text.indexOf(QLatin1String(": "));
  if (colon >= 0) {
    name = text.left(colon);
    text = text.mid(colon + 2);
  }
  if (stamp.startsWith(u'['))
    stamp = u'[' + day + u' ' + stamp.mid(1);
  // The partner's lines use #C00000 and all other names #114789.
  const QString colour =
      SameName(name, partner_) ? QStringLiteral("#C00000") : QStringLiteral("#114789");
  TStyleHeader none;
  QString header = text;
  // A style header is cut off and its styling is not applied to recent lines.
  if (const auto cut = TakeStyleHeader(header))
    text = header;
  TRenderCall call;
  call.returnHtml = true;
  call.userName = name;
  // The body is decoded and then rendered by rc_ under the line's name.
  const QString body = rc_.RenderMessage(DecodeBody(text), call);
  emit lineRendered(HtmlEscaped(stamp) + QStringLiteral("<font color=") + colour +
                        QStringLiteral("><b>") + HtmlEscaped(name) +
                        QStringLiteral("</b></font>: ") + body,
                    name);
}
