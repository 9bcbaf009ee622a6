/*
 * Checks the texts that describe the machine: the CPU-id digits, the bracketed machine and
 * hardware tags, the kind and detail, the operating-system text, title casing, the code-name table
 * and the cached processor text. Fixed facts and fixed query results keep each expected string
 * traceable by hand. The last test runs on the real machine, checks only the shape of each text
 * and records the texts as test properties.
 */
#include "protocol/UMachineDescription.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ostream>

// Lets gtest print a mismatched QString as readable text in failure messages, not as raw object
// bytes.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

// Two U+00A6 characters; the processor text puts this pair, with a space on each side, between its
// sections.
const QString kBars = QStringLiteral("\u00A6\u00A6");

TProcessorInfo IvyBridgeInfo() {
  return {QStringLiteral("Intel(R) Core(TM) i7-3770 CPU @ 3.40GHz"), 4, 3400, 3400};
}

TProcessorQuery IvyBridgeQuery() {
  return {4, 8, QStringLiteral("LGA1155"), QStringLiteral("Intel64 Family 6 Model 58 Stepping 9")};
}

} // namespace

TEST(MachineDescription, TagsFromFixedFacts) {
  TMachineFacts facts;
  facts.computerName = QStringLiteral("DESK 1");
  facts.processorSignature = 0x000306A9;
  facts.processorSerialEdx = 0xDEADBEEF;
  // The result is 24 hex digits in 4-8-8-4 groups: the eight of the signature, then the eight of
  // the serial EDX, then eight zeros.
  EXPECT_EQ(CpuIdText(facts), "0003-06A9DEAD-BEEF0000-0000");
  // Without a disk serial the computer name and "CAS" stand in; without a board, "CAB".
  EXPECT_EQ(MachineTag(facts), "[DESK 1-0003-06A9DEAD-BEEF0000-0000]");
  // HardwareTag drops the spaces and turns the bar pair into a hyphen, so the tag's middle part
  // becomes IntelCorei7-Socket:Lga1155-Cores:4.
  const QString description = "Intel Core i7 - Socket: Lga1155 " + kBars + " Cores: 4";
  EXPECT_EQ(HardwareTag(facts, description),
            "[CAS#0003-06A9DEAD-BEEF0000-0000#IntelCorei7-Socket:Lga1155-Cores:4#CAB]");
  facts.diskSerial = QStringLiteral("S3Z 9");
  facts.boardMaker = QStringLiteral("Acme Inc");
  EXPECT_EQ(MachineTag(facts), "[S3Z 9-0003-06A9DEAD-BEEF0000-0000]");
  // The hardware tag strips spaces from the disk serial and the board maker, which the machine tag
  // above keeps. An empty description leaves nothing between two hashes.
  EXPECT_EQ(HardwareTag(facts, {}), "[S3Z9#0003-06A9DEAD-BEEF0000-0000##AcmeInc]");
}

TEST(MachineDescription, KindAndDetail) {
  // Only VMware uses the product, as a vv-prefixed detail. Wine reports kind UnknownVM with detail
  // Wine, and a plain PC takes the operating-system text as its detail.
  const struct {
    TVirtualMachine vm;
    TVmwareProduct product;
    const char *kind, *detail;
  } cases[] = {
      {TVirtualMachine::VMware, TVmwareProduct::Express, "VMWare", "vvExpress"},
      {TVirtualMachine::VMware, TVmwareProduct::ESX, "VMWare", "vvESX"},
      {TVirtualMachine::VMware, TVmwareProduct::GSX, "VMWare", "vvGSX"},
      {TVirtualMachine::VMware, TVmwareProduct::Workstation, "VMWare", "vvWS"},
      {TVirtualMachine::VMware, TVmwareProduct::Other, "VMWare", "vvUnknown"},
      {TVirtualMachine::VirtualPC, TVmwareProduct::Other, "VirtualPC", ""},
      {TVirtualMachine::Wine, TVmwareProduct::Other, "UnknownVM", "Wine"},
      {TVirtualMachine::None, TVmwareProduct::Other, "PC", "DebianGNU/Linux12(bookworm)64"},
  };
  for (const auto &c : cases) {
    TMachineFacts facts;
    facts.virtualMachine = c.vm;
    facts.vmwareProduct = c.product;
    facts.osProductName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    facts.os64Bit = true;
    EXPECT_EQ(MachineKind(facts), c.kind);
    EXPECT_EQ(MachineDetail(facts), c.detail);
  }
}

TEST(MachineDescription, OperatingSystemText) {
  // The word before Windows is dropped and Windows, in any letter case, becomes Win. (TM) and
  // spaces go, then 32 or 64 is added, and SPn when the service pack is above zero. An empty
  // product falls back to the version name, a 32-bit process on a 64-bit OS adds [64bit], and with
  // neither name a fixed text is used.
  const struct {
    const char *product, *versionName;
    bool os64, process32;
    int servicePack;
    const char *text;
  } cases[] = {
      {"Microsoft Windows XP Professional", "", false, false, 3, "WinXPProfessional32SP3"},
      {"Some OS (TM) Edition", "", true, false, 0, "SomeOSEdition64"},
      {"", "Debian GNU/Linux 12", true, true, 0, "DebianGNU/Linux12[64bit]64"},
      {"", "", false, false, 0, "OSinformationunavailable32"},
      {"WINDOWS server", "", true, false, 1, "Winserver64SP1"},
  };
  for (const auto &c : cases) {
    TMachineFacts facts;
    facts.osProductName = QString::fromLatin1(c.product);
    facts.osVersionName = QString::fromLatin1(c.versionName);
    facts.os64Bit = c.os64;
    facts.process32Bit = c.process32;
    facts.servicePack = c.servicePack;
    EXPECT_EQ(OperatingSystemText(facts), c.text);
  }
}

TEST(MachineDescription, TitleCase) {
  // Each word gets one capital and the rest lower case, also after punctuation such as ( / and the
  // comma. Some known words, as in the second and third lines, stay all capitals.
  EXPECT_EQ(TitleCase("SOCKET AM3+"), "Socket Am3+");
  EXPECT_EQ(TitleCase("samsung ssd 850(evo)/asus,x"), "Samsung SSD 850(Evo)/ASUS,X");
  EXPECT_EQ(TitleCase("sata disk"), "SATA Disk");
  EXPECT_EQ(TitleCase(""), "");
}

// CodeNameText gives the row's name, then its process in brackets when the row has one, then the
// launch quarter. A model found in several rows takes the first row; an unknown pair gives an
// empty string.
TEST(MachineDescription, CodeNamesInTableOrder) {
  const struct {
    int family, model;
    const char *text;
  } cases[] = {
      {6, 58, "Code Name: Ivy Bridge [22nm] - Launched: Q2 2012"},
      {6, 15, "Code Name: Clovertown [65nm] - Launched: Q4 2006"},  // first of several rows
      {6, 0x47, "Code Name: Broadwell [14nm] - Launched: Q3 2014"}, // a later key of a row
      {6, 0x4D, "Code Name: Avoton - Launched: Q3 2013"},           // no process
      {0x20, 0, "Code Name: Montecito - Launched: Q1 2007"},
      {6, 0xFF, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CodeNameText(c.family, c.model), c.text);
}

TEST(ProcessorText, IntelExampleAndTheCutForTheSignIn) {
  TProcessorTextCache cache;
  // The name loses (R), (TM) and the CPU @ clock part, and the socket is title-cased. Family 6
  // model 58 picks the code name, 8 threads over 4 cores adds (HT), and 3400 MHz shows as 3.40
  // GHz.
  const QString text = ProcessorText(cache, IvyBridgeQuery, IvyBridgeInfo());
  EXPECT_EQ(text, "Intel Core i7-3770 - Socket: Lga1155 " + kBars +
                      " Code Name: Ivy Bridge [22nm] - Launched: Q2 2012 " + kBars +
                      " Cores: 4 - Threads: 8 (HT) " + kBars + " Clock Speed: 3.40 GHz");
}

TEST(ProcessorText, AmdFxTakesTheThreadsAsCoresAndKeepsTheDescription) {
  TProcessorTextCache cache;
  const QString text = ProcessorText(
      cache,
      [] {
        // With no code name found, the description fills that section. Cores show the thread
        // count, 8, without (HT), and the clock shown is the last value, 4200 MHz.
        return TProcessorQuery{4, 8, "Socket 942", "AMD64 Family 21 Model 2 Stepping 0"};
      },
      TProcessorInfo{"AMD FX(tm)-8350 Eight-Core Processor", 4, 4000, 4200});
  EXPECT_EQ(text.toStdString(),
            QString("AMD FX-8350 Eight-Core - Socket: AM3+ " + kBars +
                    " AMD64 Family 21 Model 2 Stepping 0 " + kBars + " Cores: 8 - Threads: 8 " +
                    kBars + " Clock Speed: 4.20 GHz")
                .toStdString());
}

TEST(ProcessorText, KeepsWhatTheFirstQueryFoundAndHandlesMissingFacts) {
  TProcessorTextCache cache;
  int queries = 0;
  auto query = [&] {
    ++queries;
    return std::optional(IvyBridgeQuery());
  };
  ProcessorText(cache, query, IvyBridgeInfo());
  const QString second = ProcessorText(cache, query, IvyBridgeInfo());
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(second.contains("Threads: 8 (HT)"));

  // A failed query: cores from the physical count, threads the same.
  TProcessorTextCache failed;
  const QString text = ProcessorText(
      failed, [] { return std::optional<TProcessorQuery>(); },
      TProcessorInfo{"Some Chip", 0, 0, 1500});
  EXPECT_EQ(text,
            "Some Chip " + kBars + " Cores: 1 - Threads: 1 " + kBars + " Clock Speed: 1.50 GHz");
  // The failure filled the cores text, so the processor is not asked again.
  queries = 0;
  EXPECT_EQ(ProcessorText(failed, query, TProcessorInfo{"Some Chip", 0, 0, 1500}), text);
  EXPECT_EQ(queries, 0);
  EXPECT_EQ(ProcessorText(failed, query, std::nullopt), "Unable to retrieve CPU information");
}

TEST(ProcessorText, ThisMachineGivesSensibleTexts) {
  // These facts come from the real machine, so only shapes are checked: a non-empty processor
  // text, 24 uppercase hex digits grouped 4-8-8-4, and a detail without spaces.
  const TMachineFacts facts = CollectMachineFacts();
  TProcessorTextCache cache;
  const QString processor = ProcessorText(cache);
  EXPECT_FALSE(processor.isEmpty());
  EXPECT_TRUE(
      QRegularExpression("^([0-9A-F]{4}-[0-9A-F]{4}){3}$").match(CpuIdText(facts)).hasMatch());
  EXPECT_FALSE(MachineDetail(facts).contains(u' '));
  RecordProperty("processor", processor.toStdString());
  RecordProperty("hardware_tag", HardwareTag(facts, processor).toStdString());
  RecordProperty(
      "machine",
      (MachineTag(facts) + " " + MachineKind(facts) + " " + MachineDetail(facts)).toStdString());
}
