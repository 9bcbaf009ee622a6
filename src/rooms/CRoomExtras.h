#pragma once
// TRoomExtras: the room's conveniences that need no window of their own. It
// translates members' posts for whom the user chose a language (the post
// shows at once; its text is replaced in place when the translation arrives),
// translates one post on request from the post's own plain copy, keeps the
// per-member choices ("AutoTranslate.ini"), greets members who enter the
// user's own room, and decides whether an invitation reaches the user.
// Windows ask it and show what its signals say.

#include "compose/CPostTranslations.h"
#include "compose/UTranslate.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TClock;
class TRoomSession;
class TTimer;
class TTranslator;

class TRoomExtras : public QObject {
  Q_OBJECT
public:
  static constexpr int kGreetDelayMs = 1000;

  TRoomExtras(TRoomSession &room, TTranslator &translator, TClock &clock,
              QObject *parent = nullptr);
  ~TRoomExtras() override;

  // ---- translation of members' posts
  TAutoTranslateList &MemberLanguages() { return languages_; }
  // The member menu's choice: a language, or "None" (or empty) to stop.
  void ChooseMemberLanguage(const QString &member, const QString &language);
  // The member menu's items with the member's choice ticked ("None" when
  // there is none); the ticked caption ends in "*".
  QStringList MemberMenuItems(const QString &member) const;

  // The room display's post translations (members' posts, one post on
  // request).
  TPostTranslations &Posts() { return posts_; }

  // ---- greeting (the owner's switch and message live in the settings)
  std::function<bool()> GreetingOn;
  std::function<void(bool on)> SetGreetingOn;
  std::function<QString()> GreetingMessage;
  // "Auto Greet New Users" ticked or unticked: whether the switch is now on.
  // Only the owner can turn it on; turning it on without a message asks
  // for one (greetingEditorWanted).
  bool ToggleGreeting(bool wanted);
  int PendingGreetings() const { return int(greetings_.size()); }

signals:
  void greetingEditorWanted();

private:
  void MemberEntered(const QString &name);

  TRoomSession &room_;
  TTranslator &translator_;
  TClock &clock_;
  TAutoTranslateList languages_;
  TPostTranslations posts_;
  struct TGreeting {
    QString name;
    std::unique_ptr<TTimer> timer;
  };
  std::vector<std::unique_ptr<TGreeting>> greetings_;
};
