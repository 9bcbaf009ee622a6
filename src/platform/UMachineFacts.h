#pragma once
// Facts about this machine, read from Linux sources: the host name, the serial
// of the disk that holds the root file system, the processor identification,
// the main board, virtual-machine hints, the processor's name, cores and clocks,
// and the operating system. Every fact that cannot be read is empty (or zero).

#include <QString>

#include <cstdint>
#include <optional>

enum class TVirtualMachine { None, VMware, VirtualPC, Wine };
enum class TVmwareProduct { Other, Express, ESX, GSX, Workstation };

struct TMachineFacts {
  QString computerName;
  QString diskSerial;
  // CPUID leaf 1 EAX (family, model, stepping) and leaf 3 EDX and ECX.
  std::uint32_t processorSignature = 0;
  std::uint32_t processorSerialEdx = 0;
  std::uint32_t processorSerialEcx = 0;
  QString boardMaker;
  QString boardSerial;
  TVirtualMachine virtualMachine = TVirtualMachine::None;
  TVmwareProduct vmwareProduct = TVmwareProduct::Other;
  // The system's product name; when empty, the name built from the version
  // numbers stands in.
  QString osProductName;
  QString osVersionName;
  bool os64Bit = false;
  bool process32Bit = false;
  int servicePack = 0;
};

// What the processor query reports (read once per run by the processor text).
struct TProcessorQuery {
  int cores = 0;
  int logicalProcessors = 0;
  QString socketDesignation;
  // "<vendor> Family <n> Model <n> Stepping <n>", the decimal numbers the
  // processor reports.
  QString description;
};

// The processor information: brand name, physical cores and clocks in MHz.
struct TProcessorInfo {
  QString name;
  int physicalCores = 0;
  int currentMhz = 0;
  int nominalMhz = 0;
};

// Every fact at once (the disk serial included).
TMachineFacts CollectMachineFacts();
QString ReadRootDiskSerial();
// Nothing when /proc/cpuinfo cannot be read.
std::optional<TProcessorQuery> QueryProcessor();
// Nothing when the processor reports no name.
std::optional<TProcessorInfo> ReadProcessorInfo();

// The parsers behind the readers, for fixed inputs.
std::optional<TProcessorQuery> ParseProcessorQuery(const QString &cpuinfo);
std::optional<TProcessorInfo> ParseProcessorInfo(const QString &cpuinfo);
// Product name (PRETTY_NAME) and version name (NAME and VERSION_ID) of an
// os-release file.
void ParseOsRelease(const QString &osRelease, TMachineFacts &facts);
// Virtual machine from the DMI system vendor and product name.
void ClassifyVirtualMachine(const QString &vendor, const QString &product, TMachineFacts &facts);
// The socket designation of a raw DMI processor record (type 4), or empty.
QString DmiSocketDesignation(const QByteArray &record);
