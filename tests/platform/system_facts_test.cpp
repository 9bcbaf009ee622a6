// The readers of the system facts on a small tree that stands in for /proc,
// /sys and the udev hardware database (tests/platform/sysroot).

#include "platform/USystemFacts.h"

#include <gtest/gtest.h>

namespace {

// Every reader takes this directory as its root, so the expected values come from the files
// beneath it; adding "/nowhere" gives a root with nothing in it.
const QString kRoot = QStringLiteral(KIVORA_SOURCE_DIR "/tests/platform/sysroot");

TEST(SystemFacts, MemoryFromMeminfoWithSwapAsThePageFile) {
  const auto memory = ReadMemoryStatus(kRoot);
  ASSERT_TRUE(memory);
  // 8589934592 bytes is 8 GiB in all and 2147483648 is 2 GiB available, so the load is (8 − 2) / 8
  // = 75 percent.
  EXPECT_EQ(memory->totalPhysical, 8589934592u);
  EXPECT_EQ(memory->availablePhysical, 2147483648u);
  EXPECT_EQ(memory->loadPercent, 75);
  // Swap counts as the page file: 2 GiB in all, 1.5 GiB (1610612736 bytes) free.
  EXPECT_EQ(memory->totalPageFile, 2147483648u);
  EXPECT_EQ(memory->availablePageFile, 1610612736u);
  // A root without the files yields no value rather than zeros.
  EXPECT_FALSE(ReadMemoryStatus(kRoot + QStringLiteral("/nowhere")));
}

TEST(SystemFacts, MemInfoWithoutAvailableFallsBackToFree) {
  // With no available line MemFree is used: 250 kB times 1024 gives 256000 bytes, and (1000 − 250)
  // / 1000 gives the 75 percent load.
  const auto memory = ParseMemInfo(QStringLiteral("MemTotal: 1000 kB\nMemFree: 250 kB\n"));
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->availablePhysical, 256000u);
  EXPECT_EQ(memory->loadPercent, 75);
  // Text that is not in meminfo form yields no value.
  EXPECT_FALSE(ParseMemInfo(QStringLiteral("garbage")));
}

TEST(SystemFacts, MemoryModulesCountInstalledRecordsAndTakeTheFirstMakerAndSpeed) {
  const auto modules = ReadMemoryModules(kRoot);
  ASSERT_TRUE(modules);
  EXPECT_EQ(modules->count, 2); // the empty slot does not count
  // The maker comes from the first installed record and is kept exactly as read, double space
  // included.
  EXPECT_EQ(modules->manufacturer, QStringLiteral("Kingston  Technology"));
  EXPECT_EQ(modules->speedMhz, 1600);
  EXPECT_FALSE(ReadMemoryModules(kRoot + QStringLiteral("/nowhere")));
}

TEST(SystemFacts, ShortOrForeignRecordsAreNoModules) {
  QString maker;
  int speed = 0;
  // An empty record is refused.
  EXPECT_FALSE(ParseMemoryDevice(QByteArray(), maker, speed));
  // A record 0x28 bytes long with first byte 4 is refused even though it is long enough.
  QByteArray processor(0x28, '\0');
  processor[0] = 4;
  processor[1] = 0x28;
  processor[0x0C] = 1;
  EXPECT_FALSE(ParseMemoryDevice(processor, maker, speed));
  // A string number past the strings gives no maker.
  QByteArray module = processor;
  // Changing only the first byte to 17 makes the same record acceptable as a module.
  module[0] = 17;
  // The byte at 0x17 is read as a string number; 5 points past the single string "A" appended
  // after the record, so the record is accepted with an empty maker.
  module[0x17] = 5;
  module.append("A\0\0", 3);
  ASSERT_TRUE(ParseMemoryDevice(module, maker, speed));
  EXPECT_EQ(maker, QString());
}

TEST(SystemFacts, Board) {
  const TBoardFact board = ReadBoard(kRoot);
  EXPECT_EQ(board.manufacturer, QStringLiteral("ASUSTeK COMPUTER INC."));
  EXPECT_EQ(board.product, QStringLiteral("P8H61-M LE"));
}

TEST(SystemFacts, PciDevicesNamedByTheHardwareDatabaseElseTheirLabel) {
  // Devices are chosen by class prefix, and "03" takes both display adapters; the first is named
  // from the hardware database, and the second, which the database lacks, by its label.
  const QList<TDeviceFact> display = ReadPciDevices(kRoot, {QStringLiteral("03")});
  ASSERT_EQ(display.size(), 2);
  EXPECT_EQ(display[0].name,
            QStringLiteral(
                "Intel Corporation Xeon E3-1200 v2/3rd Gen Core processor Graphics Controller"));
  // A device with no driver version gives an empty string.
  EXPECT_EQ(display[0].driverVersion, QString());
  EXPECT_EQ(display[1].name, QStringLiteral("Onboard Tesla"));

  const QList<TDeviceFact> sound =
      ReadPciDevices(kRoot, {QStringLiteral("0401"), QStringLiteral("0403")});
  ASSERT_EQ(sound.size(), 1);
  EXPECT_EQ(sound[0].name, QStringLiteral("Intel Corporation 6 Series/C200 Series Chipset Family "
                                          "High Definition Audio Controller"));
  EXPECT_EQ(sound[0].driverVersion, QStringLiteral("2.0.1-k"));
}

TEST(SystemFacts, AlsaCardNames) {
  EXPECT_EQ(ReadAlsaCardNames(kRoot),
            (QStringList{QStringLiteral("HDA Intel PCH"), QStringLiteral("USB Headset Device")}));
}

TEST(SystemFacts, SoundDevicesByTheirSoundSystemNamesElsePci) {
  // When the sound system names its cards, those names are used instead of PCI names, which is why
  // there are two devices here while ReadPciDevices finds only one sound controller.
  const QList<TDeviceFact> named = TLinuxSystemFacts(kRoot).SoundDevices();
  ASSERT_EQ(named.size(), 2);
  EXPECT_EQ(named[0].name, QStringLiteral("HDA Intel PCH"));
  EXPECT_EQ(named[1].name, QStringLiteral("USB Headset Device"));
}

TEST(SystemFacts, BatteryRunTimeFromEnergyOverPower) {
  const auto battery = ReadPowerSupplyBattery(kRoot);
  ASSERT_TRUE(battery);
  EXPECT_EQ(battery->percentRemaining, 85);
  // 40 Wh / 16 W is 2.5 hours, which is 150 minutes.
  EXPECT_EQ(battery->minutesRemaining, 150); // 40 Wh at 16 W
  EXPECT_FALSE(ReadPowerSupplyBattery(kRoot + QStringLiteral("/nowhere")));
}

// A wireless mouse's battery is not the machine's.
TEST(SystemFacts, APeripheralsBatteryIsNotTheMachines) {
  // This root holds only a peripheral's battery, so no machine battery is reported.
  const QString root = QStringLiteral(KIVORA_SOURCE_DIR "/tests/platform/sysroot-peripheral");
  EXPECT_FALSE(ReadPowerSupplyBattery(root));
}

TEST(SystemFacts, MountPointsOfBlockDevicesOnceAndSorted) {
  // Only block-device mounts appear, each once and sorted, and a mount point containing a space
  // comes through whole.
  EXPECT_EQ(ReadMountPoints(kRoot),
            (QStringList{QStringLiteral("/"), QStringLiteral("/boot/efi"), QStringLiteral("/home"),
                         QStringLiteral("/media/My Music")}));
}

TEST(SystemFacts, WholeDisksWithModelAndBus) {
  // Only whole disks are listed, each with its model and the bus it sits on.
  const QList<TDiskFact> disks = ReadDisks(kRoot);
  ASSERT_EQ(disks.size(), 2);
  EXPECT_EQ(disks[0].model, QStringLiteral("Samsung SSD 970 EVO 500GB"));
  EXPECT_EQ(disks[0].interfaceType, QStringLiteral("NVMe"));
  EXPECT_EQ(disks[1].model, QStringLiteral("ST1000DM003-1ER1"));
  EXPECT_EQ(disks[1].interfaceType, QStringLiteral("SCSI"));
}

TEST(SystemFacts, OperatingSystemName) {
  EXPECT_EQ(ReadOperatingSystem(kRoot).osProductName,
            QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
}

TEST(SystemFacts, DriveSpaceOnlyForAMountPoint) {
  TLinuxSystemFacts facts(kRoot);
  // The fixture's mounts name "/", which statvfs reads on this machine.
  const auto root = facts.DriveSpace(QStringLiteral("/"));
  ASSERT_TRUE(root);
  // The sizes come from the running machine, so only their bounds are checked.
  EXPECT_GT(root->totalBytes, 0u);
  EXPECT_LE(root->freeBytes, root->totalBytes);
  // Neither path is among the mount points ReadMountPoints returns above, so both give no value.
  EXPECT_FALSE(facts.DriveSpace(QStringLiteral("/proc")));
  EXPECT_FALSE(facts.DriveSpace(QStringLiteral("/nowhere")));
}

} // namespace
