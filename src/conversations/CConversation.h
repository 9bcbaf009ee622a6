#pragma once
// TConversation: the private messages with one partner, without the window.
// It queues what arrives until the view is ready, filters bursts, blank and
// smiley-flooded messages, reads the style header, renders every line to the
// chat display page's HTML, writes the style header and format prefix of what
// the user sends, refuses outgoing floods, cuts long messages into pieces sent
// 500 ms apart, announces typing, sends and shows buzzes and writes presence
// lines. The window (TfrmPM) shows what its signals say and forwards what the
// user does. Every timer comes from the clock.

#include "compose/UPMText.h"
#include "compose/UPostLine.h"
#include "compose/UStyleHeader.h"
#include "markup/CQenAdvRC.h"
#include "platform/CClock.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class TConversationManager;
class TDirectCall;
class TFileTransfer;
class TPostTranslations;
class TTranslationQueue;

// A message waiting for the view (TPMItem).
struct TPMItem {
  QString sender;
  QString text;
  bool offline = false;
  QDateTime sent; // offline messages only
};

// What a click on a link of the view does.
struct TLinkAction {
  enum Kind {
    Nothing,
    ViewRecent,
    FileHelp,
    OpenFile,
    CancelFileOffer,
    OpenOutside,
    TranslateMenu, // "pmText" for the post numbered number
    AvatarMenu,    // the avatar menu for avatar
    HideVideo      // the embedded video of element goes
  } kind = Nothing;
  QUrl url;     // OpenOutside
  QString file; // OpenFile: a file this conversation offered, by its token
  int number = 0;
  QString avatar;
  QString element; // HideVideo
};

class TConversation : public QObject {
  Q_OBJECT
public:
  static constexpr int kLastSentMs = 1000;  // tiLastSent
  static constexpr int kFloodMs = 300;      // least time between two sends
  static constexpr int kTypingMs = 7000;    // tiTyping
  static constexpr int kBuzzMs = 3500;      // tiBuzz
  static constexpr int kPiecePauseMs = 500; // between the pieces of a long message
  static constexpr int kHistoryLimit = 11;
  static constexpr int kRecentLines = 30;
  // The user name of system lines in the page.
  static inline const QString kSystemUser = QStringLiteral("kivoramsgr");

  TConversation(TConversationManager &manager, QString partner);
  ~TConversation() override;

  const QString &Partner() const { return partner_; }
  bool Ready() const { return ready_; }
  int PendingCount() const { return int(pending_.size()); }
  int LineLimit() const;

  // ---- what the window tells
  // The view has loaded the display page: the start line shows, the window
  // becomes ready and what arrived meanwhile follows, in order.
  void PageReady();
  std::function<bool()> IsForeground;    // unset: not in the foreground
  std::function<QString()> CurrentInput; // the input box's text

  // ---- incoming (through the manager)
  void Deliver(const QString &sender, const QString &text, bool offline,
               const QDateTime &sent = {});
  void TypingNotice(bool typing);
  // Presence of the partner; quiet shows it without a line.
  void SetPresence(bool online, const QString &status, bool force, bool quiet = false);

  // ---- what the user does
  // btnSend or Enter with the input's text (the window has cleared the input).
  void Send(const QString &input);
  // A key other than Enter, Up and Down; the input's text after it.
  void KeyPressed(const QString &textAfter);
  // Up and Down: the history line to put into the input (nothing at the ends).
  std::optional<QString> HistoryBack();
  std::optional<QString> HistoryForward();
  const QStringList &History() const { return history_; }
  // btnBuzz.
  void Buzz();
  // tiTimeStamps: whether stamps of new lines show.
  void SetTimeStampsShown(bool shown) { stampsShown_ = shown; }
  bool TimeStampsShown() const { return stampsShown_; }
  // A link of the view; see TLinkAction. "aview:recent" shows the recent lines.
  TLinkAction LinkClicked(const QString &address);
  // A file this conversation offers gets a link token; only such tokens open.
  QString FileLink(const QString &path);
  void ShowRecent();
  // The file transfer with this partner; its lines show here.
  TFileTransfer &Files() { return *files_; }
  // The direct call with this partner; its lines show here, and "/ping",
  // "/lag", "/speed", "/speedtest" and "/calibrate" go to it.
  TDirectCall &Call() { return *call_; }
  // The call threshold set by "/th".
  int Threshold() const { return threshold_; }
  // cbAutoTranslate: what the user sends is translated as the choice says.
  void SetAutoTranslateChoice(const QString &choice) { autoTranslateChoice_ = choice; }
  // The translations of this display's posts; nullptr without a translator.
  TPostTranslations *Translations() const { return translations_.get(); }

  // ---- rendering, for tests and the window
  // A system line in the "System Message" style, led by the picture of the
  // "Images" folder when it exists; html is the program's own markup.
  void SystemLine(const QString &html, const QString &icon = {});
  TQenAdvRC &Renderer() { return rc_; }

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiLastSent;
  std::unique_ptr<TTimer> tiTyping;
  std::unique_ptr<TTimer> tiBuzz;
  std::unique_ptr<TTimer> tiPieces;

signals:
  void lineRendered(const QString &html, const QString &user);
  void typingText(const QString &text);              // slTyping
  void statusText(const QString &text, bool online); // lblStatus
  void startedText(const QString &text);             // slPMStarted
  void becameReady();
  void flashWanted();
  void shakeWanted();
  void messageBox(const QString &text);
  // Text that could not go returns to the input (nothing typed is lost).
  void inputRestored(const QString &text);
  // "/ping", "/lag", "/speed", "/speedtest", "/calibrate" for the call.
  void callCommand(const QString &command);
  void openUrl(const QUrl &url);
  // Replace the inner HTML of a page element (a translation arrived).
  void contentModified(const QString &elementId, const QString &html);

private:
  void tiTypingTimer();
  void SendNextPiece();
  void SendPieces(const QString &text);
  void ShowQueued();
  void ShowOne(const TPMItem &item);
  void ShowBuzz();
  bool Foreground() const { return IsForeground && IsForeground(); }
  QString IconPrefix(const QString &icon) const;
  TLineContext LineContext() const;
  QString NameHtml(const QString &sender, bool own, const TStyleHeader &header,
                   QString *textShadow) const;
  void RecentLine(const QString &line, const QString &day);

  TConversationManager &manager_;
  QString partner_;
  bool ready_ = false;
  QQueue<TPMItem> pending_;
  TBurstFilter burst_;
  std::int64_t lastSendTick_ = 0;
  bool sentBefore_ = false;
  QString lastSent_;
  QStringList history_;
  int historyCursor_ = 0;
  bool typingAnnounced_ = false;
  QString typingSnapshot_;
  bool stampsShown_ = true;
  bool shownIdle_ = false;
  int threshold_ = 1;
  QStringList piecesToSend_; // each the whole message as it goes out
  QHash<QString, QString> fileTokens_;
  std::unique_ptr<TFileTransfer> files_;
  std::unique_ptr<TDirectCall> call_;
  mutable TQenAdvRC rc_;
  std::unique_ptr<TPostTranslations> translations_;
  std::unique_ptr<TTranslationQueue> outgoing_;
  QString autoTranslateChoice_;
};
