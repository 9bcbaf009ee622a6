/*
 * Toggles a member on the preferences' block list or on this object's own voice block list,
 * reports the change in the room, and updates the room's member entries. A full block is mirrored
 * onto the voice list, while a voice block touches only the voice list. Changes are raised through
 * the room session's voicePlayChanged and, for the full list, blockListChanged.
 */
#include "rooms/CRoomBlocking.h"

#include "common/UText.h"
#include "compose/UPostLine.h"
#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"
#include "settings/ULanguage.h"

TRoomBlocking::TRoomBlocking(TRoomSession &room) : room_(room) {}

void TRoomBlocking::ToggleBlock(const QString &name) {
  // Without preferences there is no block list, so nothing changes and nothing is shown.
  if (name.isEmpty() || !room_.preferences_)
    return;
  TBlockList &list = room_.preferences_->blockList;
  const bool unblocking = list.Contains(name);
  if (unblocking) {
    list.Unblock(name);
  } else {
    // Block gets the own name so that it can refuse it. Both a refusal and an existing entry
    // return before the voice list, the message or the members are touched.
    switch (list.Block(name, room_.OwnName())) {
    case TBlockList::TBlockResult::RefusedSelf:
      emit room_.errorBox(QStringLiteral("You cannot block yourself."));
      return;
    case TBlockList::TBlockResult::AlreadyBlocked:
      return;
    case TBlockList::TBlockResult::Added:
      break;
    }
  }
  // Blocking silences the member's voice too; unblocking lets it be heard.
  if (unblocking) {
    // Unblocking also removes a voice block that was set on its own. The signal is emitted only
    // when the voice list really held the name.
    if (voiceBlocks_.Unblock(name))
      emit room_.voicePlayChanged(name, true);
  } else if (voiceBlocks_.Block(name, room_.OwnName()) == TBlockList::TBlockResult::Added) {
    emit room_.voicePlayChanged(name, false);
  }
  const bool loud = unblocking ? room_.preferences_->loudUnblock : room_.preferences_->loudBlock;
  if (loud) {
    // The template's variables first, then the name, so that a name is never
    // read as a variable.
    QString text =
        unblocking ? room_.preferences_->loudUnblockMsg : room_.preferences_->loudBlockMsg;
    // The count is read after the change. With the template "Blocked <username>, <count> in all",
    // the name "Ann" and three names on the list, the text becomes "Blocked Ann, 3 in all".
    text.replace(QStringLiteral("<count>"), QString::number(list.Count()), Qt::CaseInsensitive);
    const QDateTime now = room_.Clock().Now();
    text.replace(QStringLiteral("<datetime>"), LineDateTimeText(now), Qt::CaseInsensitive);
    text.replace(QStringLiteral("<time>"), LineTimeText(now), Qt::CaseInsensitive);
    text.replace(QStringLiteral("<date>"), now.toString(QStringLiteral("yyyy-MM-dd")),
                 Qt::CaseInsensitive);
    text.replace(QStringLiteral("<username>"), name, Qt::CaseInsensitive);
    room_.PostText(text, false);
  } else {
    room_.ShowSystemLine(
        HtmlEscaped(LangText(u"txt_msg_chat_block_chatter", QStringLiteral("Chatter"))) +
            QStringLiteral(": ") + HtmlEscaped(name) + u' ' +
            HtmlEscaped(unblocking ? LangText(u"txt_msg_chat_block_unlock",
                                              QStringLiteral("is no longer blocked."))
                                   : LangText(u"txt_msg_chat_block_block",
                                              QStringLiteral("is now blocked."))),
        QStringLiteral("Block.png"));
  }
  bool changed = false;
  // Every member's flag is recomputed from the list, not only the toggled name's. The list is
  // repainted only when some flag actually changed.
  for (int i = 0; i < room_.Members().Count(); ++i) {
    TUser &user = const_cast<TUser &>(room_.Members().At(i));
    const bool blocked = list.Contains(user.name);
    changed |= blocked != user.blocked;
    user.blocked = blocked;
  }
  if (changed)
    room_.Members().Repaint();
  emit room_.blockListChanged();
}

void TRoomBlocking::ToggleVoiceBlock(const QString &name) {
  // The own name is ignored silently. A Block that does not add the name returns before any
  // repaint, line or signal.
  if (name.isEmpty() || room_.IsOwnName(name))
    return;
  const bool unblocking = voiceBlocks_.Contains(name);
  if (unblocking)
    voiceBlocks_.Unblock(name);
  else if (voiceBlocks_.Block(name, room_.OwnName()) != TBlockList::TBlockResult::Added)
    return;
  room_.Members().Repaint();
  room_.ShowSystemLine(
      HtmlEscaped(LangText(u"txt_chatter", QStringLiteral("Chatter"))) + QStringLiteral(": ") +
          HtmlEscaped(name) + u' ' +
          HtmlEscaped(
              unblocking
                  ? LangText(u"txt_voice_u_noblock", QStringLiteral("is no longer voice blocked."))
                  : LangText(u"txt_voice_u_block", QStringLiteral("is now voice blocked."))),
      QStringLiteral("Sound2.png"));
  // The second argument is true when the voice may play again.
  emit room_.voicePlayChanged(name, unblocking);
}

void TRoomBlocking::LoadVoiceBlockList(const QString &fileName) {
  voiceBlocks_.Load(fileName);
  // Repainted as after a toggle, since the loaded list replaces the names held before.
  room_.Members().Repaint();
}

bool TRoomBlocking::SaveVoiceBlockList(const QString &fileName) const {
  return voiceBlocks_.Save(fileName);
}
