/*
 * Tests the parsers that turn system text into machine facts: processor details from cpuinfo text,
 * the OS name from os-release text, the virtual machine kind from firmware vendor and product
 * names, and the socket name from a raw processor record.
 */
#include "platform/UMachineFacts.h"

#include <gtest/gtest.h>

namespace {

// There are two processor entries with physical ids 0 and 1 and "cpu cores 4" each, so the
// expected totals are 4 + 4 = 8 cores and 2 logical processors.
const char *kTwoSocketCpuInfo = R"(processor	: 0
vendor_id	: GenuineIntel
cpu family	: 6
model		: 58
model name	: Intel(R) Core(TM) i7-3770 CPU @ 3.40GHz
stepping	: 9
cpu MHz		: 1600.000
physical id	: 0
cpu cores	: 4

processor	: 1
vendor_id	: GenuineIntel
cpu family	: 6
model		: 58
model name	: Intel(R) Core(TM) i7-3770 CPU @ 3.40GHz
physical id	: 1
cpu cores	: 4
)";

} // namespace

TEST(MachineFacts, ProcessorFromCpuInfo) {
  const auto query = ParseProcessorQuery(kTwoSocketCpuInfo);
  ASSERT_TRUE(query);
  EXPECT_EQ(query->cores, 8);
  EXPECT_EQ(query->logicalProcessors, 2);
  // The family, model and stepping come from the first entry; only that entry has a stepping line.
  EXPECT_EQ(query->description, "Intel64 Family 6 Model 58 Stepping 9");
  const auto info = ParseProcessorInfo(kTwoSocketCpuInfo);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Intel(R) Core(TM) i7-3770 CPU @ 3.40GHz");
  // "1600.000" is expected to read as a whole 1600.
  EXPECT_EQ(info->currentMhz, 1600);
  EXPECT_FALSE(ParseProcessorQuery(""));
  // Text with no processor model fields yields no result.
  EXPECT_FALSE(ParseProcessorInfo("processor : 0\nfeatures : fp\n"));
}

TEST(MachineFacts, OsReleaseAndVirtualMachines) {
  TMachineFacts facts;
  // The comment line is skipped, and both double and single quotes are removed from the values.
  ParseOsRelease("# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\nPRETTY_NAME=\"Debian "
                 "GNU/Linux 12 (bookworm)\"\n",
                 facts);
  EXPECT_EQ(facts.osProductName, "Debian GNU/Linux 12 (bookworm)");
  // The version name is expected to be NAME followed by VERSION_ID.
  EXPECT_EQ(facts.osVersionName, "Debian GNU/Linux 12");

  ClassifyVirtualMachine("VMware, Inc.", "VMware Virtual Platform", facts);
  EXPECT_EQ(facts.virtualMachine, TVirtualMachine::VMware);
  EXPECT_EQ(facts.vmwareProduct, TVmwareProduct::Other);
  ClassifyVirtualMachine("Microsoft Corporation", "Virtual PC", facts);
  EXPECT_EQ(facts.virtualMachine, TVirtualMachine::VirtualPC);
  // The same facts object is reused, so this call has to reset the kind to None.
  ClassifyVirtualMachine("QEMU", "Standard PC", facts);
  EXPECT_EQ(facts.virtualMachine, TVirtualMachine::None);
}

TEST(MachineFacts, SocketDesignationFromARawProcessorRecord) {
  // type 4, formatted length 8, handle, socket string 2; strings "Intel", "LGA1155".
  const QByteArray record("\x04\x08\x00\x04\x02\x03\x00\x00Intel\0LGA1155\0\0", 24);
  // An empty result is expected whenever the strings do not hold the referenced one.
  EXPECT_EQ(DmiSocketDesignation(record), "LGA1155");
  EXPECT_EQ(DmiSocketDesignation(record.left(12)), ""); // strings cut short
  EXPECT_EQ(DmiSocketDesignation(QByteArray("\x04\x08\x00\x04\x09\x03\x00\x00"
                                            "A\0\0",
                                            11)),
            "");
  // Two bytes alone give no designation.
  EXPECT_EQ(DmiSocketDesignation(QByteArray("\x05\x08", 2)), "");
}
