#pragma once
// TRoomCommands: the room's command words ("/join", "/t", "/vt", "/sess",
// "/iplookup" ...), typed after a slash in the room's input. Each word posts
// through the room, shows a system line, asks the chat connection or raises
// one of the room session's signals. Owned by the room session.

#include <QString>

#include <cstdint>

class TRoomSession;
class TSessionSupervisor;

class TRoomCommands {
public:
  TRoomCommands(TRoomSession &room, TSessionSupervisor &session);

  void Run(const QString &word, const QString &argument);
  // The voice client's chunks per packet that "/vt" set (1 to 6).
  int VoiceThreshold() const { return threshold_; }

  // The command list of "/commands" (the program's own markup).
  static QString CommandListHtml();
  // The one-line description "/sess" posts.
  static QString SessionDescription();
  // The machine's uptime in seconds (/proc/uptime).
  static std::int64_t ProcUptimeSeconds();

private:
  TRoomSession &room_;
  TSessionSupervisor &session_;
  int threshold_ = 2;
};
