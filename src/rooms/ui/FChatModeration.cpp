/*
 * Builds the room window's moderation controls: a button that pops up the room menu, the menu's
 * items, and three member commands that are lent to the member menu. Each item is wired to a
 * request on TRoomModeration. Follow reads the current offers from TRoomModeration, shows or hides
 * each item and sets the auto-greet check; it runs once at construction and again on every
 * offersChanged. AddMemberItems must run before a member command fires, because it records the
 * member those commands act on, and Run asks a yes/no question before anything is sent.
 */
#include "rooms/ui/FChatModeration.h"
#include "rooms/ui/FChat.h"

#include "common/ui/CToolStrip.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "rooms/ui/FBanList.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

namespace {

// The action is owned by parent, so Qt deletes it with parent. The object name lets findChild
// locate it.
QAction *MakeAction(QObject *parent, const char *name, const QString &caption) {
  auto *action = new QAction(caption, parent);
  action->setObjectName(QLatin1String(name));
  return action;
}

} // namespace

TChatModeration::TChatModeration(QWidget &window, TRoomModeration &moderation)
    : QObject(&window), window_(window), moderation_(moderation) {
  btnRoomMod = MakeButton(&window, "btnRoomMod", QStringLiteral("Room Moderation"));
  pmRoomMod = new QMenu(&window);
  pmRoomMod->setObjectName(QStringLiteral("pmRoomMod"));
  pmRoomMod->setAccessibleName(QStringLiteral("Room Moderation"));
  // The actions belong to this object, not to the menu. That lets the same QAction sit in
  // pmRoomMod, or in whichever member menu AddMemberItems fills.
  miSetToPrivate = MakeAction(this, "miSetToPrivate", QStringLiteral("Set To Private"));
  miSetToPublic = MakeAction(this, "miSetToPublic", QStringLiteral("Set To Public"));
  miSetToAdult = MakeAction(this, "miSetToAdult", QStringLiteral("Set To Rating: Adult"));
  miSetToGeneral = MakeAction(this, "miSetToGeneral", QStringLiteral("Set To Rating: General"));
  miBanList = MakeAction(this, "miBanList", QStringLiteral("Ban List"));
  miModList = MakeAction(this, "miModList", QStringLiteral("Moderator List"));
  miVoiceBanList = MakeAction(this, "miVoiceBanList", QStringLiteral("Voice Ban List"));
  miAutoGreet = MakeAction(this, "miAutoGreet", QStringLiteral("Auto Greet New Users"));
  // Checkable, so toggled carries the new on/off state out through autoGreetToggled.
  miAutoGreet->setCheckable(true);
  miAutoGreetEdit = MakeAction(this, "miAutoGreetEdit", QStringLiteral("Edit Auto Greet Message"));
  miViewModerationLog =
      MakeAction(this, "miViewModerationLog", QStringLiteral("View Moderation Log"));
  pmRoomMod->addActions({miSetToPrivate, miSetToPublic, miSetToAdult, miSetToGeneral});
  pmRoomMod->addSeparator();
  pmRoomMod->addActions({miAutoGreet, miAutoGreetEdit});
  pmRoomMod->addSeparator();
  pmRoomMod->addActions({miBanList, miModList, miVoiceBanList, miViewModerationLog});
  // The member commands are deliberately left out of pmRoomMod. AddMemberItems appends them to a
  // member menu each time one opens.
  miKick = MakeAction(this, "miKick", QStringLiteral("Kick User"));
  miMakeMod = MakeAction(this, "miMakeMod", QStringLiteral("Make User Moderator"));
  miVoiceBan = MakeAction(this, "miVoiceBan", QStringLiteral("Voice Ban User"));

  // The same list window class is built three times, once per TModList kind. All three are
  // children of the window.
  frmBanList = new TfrmBanList(moderation_, TModList::Bans, &window);
  frmModList = new TfrmBanList(moderation_, TModList::Moderators, &window);
  frmVoiceBanList = new TfrmBanList(moderation_, TModList::VoiceBans, &window);
  frmModLog = new TfrmModLog(moderation_, &window);

  // The menu opens at the mouse position rather than anchored under the button.
  connect(btnRoomMod, &QPushButton::clicked, this, [this] { pmRoomMod->popup(QCursor::pos()); });
  // Each pair of opposite items calls one setter with a flag: private true or false, adult rating
  // true or false.
  connect(miSetToPrivate, &QAction::triggered, this, [this] { moderation_.SetPrivate(true); });
  connect(miSetToPublic, &QAction::triggered, this, [this] { moderation_.SetPrivate(false); });
  connect(miSetToAdult, &QAction::triggered, this, [this] { moderation_.SetRating(true); });
  connect(miSetToGeneral, &QAction::triggered, this, [this] { moderation_.SetRating(false); });
  connect(miBanList, &QAction::triggered, this,
          [this] { moderation_.RequestList(TModList::Bans); });
  connect(miModList, &QAction::triggered, this,
          [this] { moderation_.RequestList(TModList::Moderators); });
  connect(miVoiceBanList, &QAction::triggered, this,
          [this] { moderation_.RequestList(TModList::VoiceBans); });
  connect(miViewModerationLog, &QAction::triggered, this, [this] { moderation_.RequestLog(); });
  connect(miAutoGreet, &QAction::toggled, this, &TChatModeration::autoGreetToggled);
  connect(miAutoGreetEdit, &QAction::triggered, this, &TChatModeration::autoGreetEditWanted);
  // The step is built when the item fires, from memberName_ as last set by AddMemberItems. Run
  // then confirms it before sending.
  connect(miKick, &QAction::triggered, this, [this] { Run(moderation_.Kick(memberName_)); });
  connect(miMakeMod, &QAction::triggered, this,
          [this] { Run(moderation_.ToggleModerator(memberName_)); });
  connect(miVoiceBan, &QAction::triggered, this,
          [this] { Run(moderation_.ToggleVoiceBan(memberName_)); });
  connect(&moderation_, &TRoomModeration::offersChanged, this, &TChatModeration::Follow);
  // Run once now so the controls match the current offers without waiting for the first
  // offersChanged.
  Follow();
}

TChatModeration::~TChatModeration() = default;

void TChatModeration::Follow() {
  const TModOffers &o = moderation_.Offers();
  SetToolShown(btnRoomMod, o.roomModeration); // in the room's tool bar, or on its own
  // Pairs every action with its offer flag. An action missing from this table would keep whatever
  // visibility it last had.
  const std::pair<QAction *, bool> items[] = {
      {miKick, o.kick},
      {miMakeMod, o.makeModerator},
      {miVoiceBan, o.voiceBan},
      {miSetToPrivate, o.setPrivate},
      {miSetToPublic, o.setPublic},
      {miSetToAdult, o.setAdult},
      {miSetToGeneral, o.setGeneral},
      {miBanList, o.banList},
      {miModList, o.moderatorList},
      {miVoiceBanList, o.voiceBanList},
      {miAutoGreet, o.autoGreet},
      {miAutoGreetEdit, o.autoGreetEdit},
      {miViewModerationLog, o.viewLog},
  };
  for (const auto &[action, offered] : items)
    action->setVisible(offered);
  // Without the blocker, setting the check from the offers would emit toggled, and
  // autoGreetToggled would send back a change the user never made.
  const QSignalBlocker quiet(miAutoGreet);
  miAutoGreet->setChecked(o.autoGreetChecked);
}

// Records the member for the next command. The two toggle captions are asked of moderation_ for
// this name, because one action either grants or removes the role. The same QAction objects are
// reused in every member menu.
void TChatModeration::AddMemberItems(QMenu &menu, const QString &name) {
  memberName_ = name;
  miMakeMod->setText(moderation_.ModeratorCaption(name));
  miVoiceBan->setText(moderation_.VoiceBanCaption(name));
  menu.addSeparator();
  menu.addActions({miKick, miMakeMod, miVoiceBan});
}

void TChatModeration::Run(const TRoomModeration::TStep &step) {
  // With no member recorded, nothing is asked and nothing is sent.
  if (memberName_.isEmpty())
    return;
  // The member AskYesNo hook, when set, replaces the program's box. The :: prefix reaches the free
  // function hidden by that member. A "no" sends nothing.
  const bool yes = AskYesNo
                       ? AskYesNo(step.question)
                       : ::AskYesNo(&window_, QStringLiteral("Kivora Messenger"), step.question);
  if (yes)
    step.send();
}
