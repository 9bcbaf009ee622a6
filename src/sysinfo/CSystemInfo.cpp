/*
 * Turns facts about the machine into the texts of the system-information commands. Each method
 * reads from TSystemFacts or from a replaceable reader set in the constructor, then passes the
 * result to a text formatter. The now-playing methods read the top windows and the MPRIS players
 * afresh on every call, and Steam defers to the TSteamNowPlaying member.
 */
#include "sysinfo/CSystemInfo.h"

#include "platform/CClock.h"
#include "sysinfo/USystemTexts.h"

TSystemInfo::TSystemInfo(TSystemFacts &facts, THttpClient &http, TClock &clock)
    : ReadMedia([] {
        return TMediaView{ReadTopWindows(), ReadMprisPlayers(kBusTimeoutMs)};
      }),
      QueryProcessor(&::QueryProcessor), ReadProcessor(&ReadProcessorInfo), facts_(facts),
      clock_(clock), steam_(http, clock) {}

QString TSystemInfo::OperatingSystem() {
  const TMachineFacts os = facts_.OperatingSystem();
  TOperatingSystemFacts facts;
  // With OverrideOS unset, the override text is empty.
  facts.overrideText = OverrideOS ? OverrideOS() : QString();
  // The product name is used first, and the version name only when the product name is empty.
  facts.productName = !os.osProductName.isEmpty() ? os.osProductName : os.osVersionName;
  facts.is64Bit = os.os64Bit;
  facts.servicePack = os.servicePack;
  facts.memory = facts_.Memory();
  facts.installTime = facts_.InstallTime();
  // The current time is passed as seconds since the epoch, like the other time facts.
  facts.now = clock_.Now().toSecsSinceEpoch();
  return OperatingSystemText(facts);
}

QString TSystemInfo::Processor() {
  // With ReadProcessor unset, the formatter gets nullopt in place of the read processor facts.
  return ProcessorText(processorCache_, QueryProcessor,
                       ReadProcessor ? ReadProcessor() : std::nullopt);
}

QString TSystemInfo::Memory() {
  return MemoryText(facts_.Memory(), facts_.MemoryModules());
}

QString TSystemInfo::DisplayDevices() {
  return DisplayDevicesText(facts_.DisplayDevices());
}

QString TSystemInfo::Monitors() {
  // With RoomWindowMonitor unset, 0 is passed as the room window's monitor.
  return MonitorsText(facts_.Monitors(), RoomWindowMonitor ? RoomWindowMonitor() : 0);
}

QString TSystemInfo::Motherboard() {
  return MotherboardText(facts_.Board());
}

QString TSystemInfo::SoundDevices() {
  return SoundDevicesText(facts_.SoundDevices());
}

QString TSystemInfo::Battery() {
  return BatteryText(facts_.Battery());
}

QString TSystemInfo::Drive(const QString &argument) {
  const TDriveArgument drive = ParseDriveArgument(argument);
  return DriveText(drive.label,
                   drive.mountPoint.isEmpty() ? std::nullopt : facts_.DriveSpace(drive.mountPoint));
}

QString TSystemInfo::Drives() {
  return DrivesText(facts_.MountPoints(), facts_.Disks());
}

QString TSystemInfo::Winamp(bool stripNumber) {
  return NowPlayingWinamp(ReadMedia(), stripNumber);
}

QString TSystemInfo::XMPlay() {
  return NowPlayingXMPlay(ReadMedia());
}

QString TSystemInfo::VLC() {
  return NowPlayingVLC(ReadMedia());
}

QString TSystemInfo::Foobar() {
  return NowPlayingFoobar(ReadMedia());
}

QString TSystemInfo::ITunes() {
  return NowPlayingITunes(ReadMedia());
}

QString TSystemInfo::Steam() {
  // With SteamUserID unset, the user ID is empty, so the result is empty and nothing is fetched.
  return steam_.Text(SteamUserID ? SteamUserID() : QString());
}
