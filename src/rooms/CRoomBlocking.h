#pragma once
// TRoomBlocking: who the user does not want to read or hear in a room. The
// block list is the preferences' (a blocked member's posts and movements are
// not shown, and blocking silences the voice too); the voice block list
// ("VoiceBlockList.txt") only silences the voice. Each change is shown in
// the room (or posted loudly when the preferences ask) and raised as the room
// session's blockListChanged and voicePlayChanged. Owned by the room session.

#include "settings/CBlockList.h"

#include <QString>

class TRoomSession;

class TRoomBlocking {
public:
  explicit TRoomBlocking(TRoomSession &room);

  void ToggleBlock(const QString &name);
  void ToggleVoiceBlock(const QString &name);
  const TBlockList &VoiceBlocks() const { return voiceBlocks_; }
  void LoadVoiceBlockList(const QString &fileName);
  [[nodiscard]] bool SaveVoiceBlockList(const QString &fileName) const;

private:
  TRoomSession &room_;
  TBlockList voiceBlocks_;
};
