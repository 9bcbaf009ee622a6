/*
 * Keeps the lower-cased voice list and checks the block hooks for each name it adds, blocking the
 * name on the connection when the user's list asks for it.
 */
#include "voice/CVoiceMembers.h"

void TVoiceMembers::BlockIfWanted(const QString &asked, const QString &name) {
  if (IsBlocked && IsBlocked(asked) && Block)
    Block(name);
}

bool TVoiceMembers::Joined(const QString &name) {
  const QString key = name.toLower();
  if (names_.contains(key))
    return false;
  names_.append(key);
  BlockIfWanted(key, name);
  return true;
}

bool TVoiceMembers::Left(const QString &name) {
  return names_.removeAll(name.toLower()) > 0;
}

void TVoiceMembers::SetList(const QStringList &names) {
  names_.clear();
  for (const QString &name : names) {
    names_.append(name.toLower());
    BlockIfWanted(name, name);
  }
}

void TVoiceMembers::SetListeners(const QString &text, int voiceUsers,
                                 const QStringList &roomMembers) {
  int onVoice = 0;
  for (const QString &member : roomMembers)
    if (names_.contains(member.toLower()))
      ++onVoice;
  listenersText_ = text;
  // Underlined when the number of room members found on the voice list, e.g. 3, differs from the
  // server's count, e.g. 4.
  listenersUnderlined_ = onVoice != voiceUsers;
}
