/*
 * Adds per-member auto-translation and the owner's auto-greeting to a room session. The
 * constructor connects TPostTranslations to the room for rendering, a member's language, the
 * own-name test and system lines. It also installs the room's PostShown and MemberEntered
 * callbacks, which the destructor resets to null. Joining a room drops pending greetings, and
 * clearing the display clears posts_. Each greeting is a TGreeting with its own timer, which posts
 * once and is then erased.
 */
#include "rooms/CRoomExtras.h"

#include "compose/CTranslator.h"
#include "compose/UPostLine.h"
#include "platform/CClock.h"
#include "rooms/CRoomSession.h"

namespace {

const QString kInformation = QStringLiteral("Information.png");

} // namespace

TRoomExtras::TRoomExtras(TRoomSession &room, TTranslator &translator, TClock &clock,
                         QObject *parent)
    : QObject(parent), room_(room), translator_(translator), clock_(clock), posts_(translator) {
  posts_.Render = [this](const QString &markup, const QString &sender) {
    return room_.RenderMarkup(markup, sender);
  };
  posts_.LanguageOf = [this](const QString &sender) { return languages_.LanguageOf(sender); };
  posts_.IsOwn = [this](const QString &sender) { return room_.IsOwnName(sender); };
  connect(&posts_, &TPostTranslations::systemLine, this,
          [this](const QString &html) { room_.ShowSystemLine(html, kInformation); });
  room_.PostShown = [this](const QString &sender, const QString &body, int number) {
    posts_.PostShown(sender, body, number);
  };
  room_.MemberEntered = [this](const QString &name) { MemberEntered(name); };
  // A greeting still waiting belongs to the room that was left.
  connect(&room_, &TRoomSession::joined, this, [this] { greetings_.clear(); });
  connect(&room_, &TRoomSession::displayCleared, this, [this] { posts_.Clear(); });
}

TRoomExtras::~TRoomExtras() {
  // The room keeps these callbacks, and they capture this, so they are cleared before this object
  // goes away.
  room_.PostShown = nullptr;
  room_.MemberEntered = nullptr;
}

void TRoomExtras::ChooseMemberLanguage(const QString &member, const QString &language) {
  QString chosen = language;
  // MemberMenuItems marks the current choice with a trailing "*", so an item picked from that menu
  // is used without it. An empty choice or "None" removes the member's language.
  if (chosen.endsWith(u'*'))
    chosen.chop(1);
  if (chosen.isEmpty() || chosen == u"None") {
    languages_.Remove(member);
    room_.ShowSystemLine(QStringLiteral("Auto Translate For: ") + HtmlEscaped(member) +
                             QStringLiteral(" <u>disabled</u>."),
                         kInformation);
    return;
  }
  languages_.Set(member, chosen);
  room_.ShowSystemLine(QStringLiteral("Auto Translate For: ") + HtmlEscaped(member) +
                           QStringLiteral(" set to <u>") + HtmlEscaped(chosen) +
                           QStringLiteral("</u>."),
                       kInformation);
  // The language is stored even when the translator is not set up; only a notice is added.
  if (!translator_.SetUp())
    room_.ShowSystemLine(HtmlEscaped(TTranslator::NotSetUpText()), kInformation);
}

QStringList TRoomExtras::MemberMenuItems(const QString &member) const {
  QString current = languages_.LanguageOf(member);
  if (current.isEmpty())
    current = QStringLiteral("None");
  QStringList items = TranslationLanguages();
  items << QStringLiteral("None");
  // The comparison ignores letter case. With "French" current the item becomes "French*", and with
  // no language set "None*" is marked.
  for (QString &item : items)
    if (item.compare(current, Qt::CaseInsensitive) == 0)
      item += u'*';
  return items;
}

bool TRoomExtras::ToggleGreeting(bool wanted) {
  // For a non-owner nothing is changed or shown, and the result is false.
  if (!room_.IsOwner())
    return false;
  if (SetGreetingOn)
    SetGreetingOn(wanted);
  if (wanted) {
    room_.ShowSystemLine(QStringLiteral("You have enabled auto greeting of new users who enter "
                                        "your room."),
                         kInformation);
    // The editor is asked for when there is no message getter or the message is empty.
    if (!GreetingMessage || GreetingMessage().isEmpty())
      emit greetingEditorWanted();
  } else {
    room_.ShowSystemLine(QStringLiteral("You have disabled auto greet."), kInformation);
  }
  return wanted;
}

void TRoomExtras::MemberEntered(const QString &name) {
  // Nobody is greeted while the room's tiJustEntered timer runs, when the entering member is the
  // user, or when the greeting is off or has no getters.
  if (!room_.IsOwner() || room_.tiJustEntered->Enabled() || room_.IsOwnName(name) || !GreetingOn ||
      !GreetingOn() || !GreetingMessage)
    return;
  const QString message = GreetingMessage();
  // A message of only whitespace sends no greeting.
  if (message.trimmed().isEmpty())
    return;
  auto greeting = std::make_unique<TGreeting>();
  TGreeting *raw = greeting.get();
  greeting->name = name;
  // The message is captured when the member enters, so editing it afterwards does not change a
  // greeting already waiting.
  greeting->timer = clock_.CreateTimer(kGreetDelayMs, [this, raw, message] {
    raw->timer->SetEnabled(false);
    const QString member = raw->name;
    // A timer is not freed from inside its own tick.
    QMetaObject::invokeMethod(
        this,
        [this, raw] { std::erase_if(greetings_, [raw](const auto &g) { return g.get() == raw; }); },
        Qt::QueuedConnection);
    // Nothing is posted when the session is no longer in a room.
    if (room_.InRoom())
      room_.PostTextWithMember(message, member);
  });
  // Each entering member gets a separate greeting and timer, so several can wait at once.
  greeting->timer->SetEnabled(true);
  greetings_.push_back(std::move(greeting));
}
