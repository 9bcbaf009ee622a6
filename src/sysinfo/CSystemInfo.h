#pragma once
// TSystemInfo: every system and media text on demand, for the room's command
// words, its Tools menu and variables, and the own status's now-playing
// buttons. Each text is built when asked; nothing is cached but the
// processor's query (kept for the run) and the last Steam page.
//
// Which text answers which room command:
//   "os"                 OperatingSystem()
//   "cpu", "<cpu>"       Processor()
//   "mem"                Memory()
//   "display"            DisplayDevices()
//   "monitors"           Monitors()
//   "board"              Motherboard()
//   "sound"              SoundDevices()
//   "battery"            Battery()
//   "drive <d>"          Drive(d)
//   "drives"             Drives()
//   "amp"                Winamp(false)   (the status: Winamp(true))
//   "xmp", "vlc", "foobar", "itunes"   XMPlay(), VLC(), Foobar(), ITunes()
// and the Steam status reads Steam().

#include "platform/USystemFacts.h"
#include "protocol/UMachineDescription.h"
#include "sysinfo/CSteamNowPlaying.h"
#include "sysinfo/UMediaTexts.h"

#include <QString>

#include <functional>

class TClock;
class THttpClient;

class TSystemInfo {
public:
  // Bus calls of the media texts give up after this long in all.
  static constexpr int kBusTimeoutMs = 300;

  TSystemInfo(TSystemFacts &facts, THttpClient &http, TClock &clock);

  // ---- what the texts read besides the facts (each optional)
  std::function<QString()> OverrideOS;    // the user's own name for the system
  std::function<QString()> SteamUserID;   // empty: no Steam text
  std::function<int()> RoomWindowMonitor; // the monitor (from 0) showing the room window
  // The desktop's windows and bus players; by default this machine's.
  std::function<TMediaView()> ReadMedia;
  // The processor text's facts; by default this machine's.
  TProcessorQueryFunction QueryProcessor;
  std::function<std::optional<TProcessorInfo>()> ReadProcessor;
  void SetSteamCommunity(const QString &base) { steam_.SetCommunityBase(base); }

  // ---- the texts
  QString OperatingSystem();
  QString Processor();
  QString Memory();
  QString DisplayDevices();
  QString Monitors();
  QString Motherboard();
  QString SoundDevices();
  QString Battery();
  QString Drive(const QString &argument);
  QString Drives();
  QString Winamp(bool stripNumber);
  QString XMPlay();
  QString VLC();
  QString Foobar();
  QString ITunes();
  QString Steam();

private:
  TSystemFacts &facts_;
  TClock &clock_;
  TSteamNowPlaying steam_;
  TProcessorTextCache processorCache_;
};
