#pragma once
// The texts that describe this machine at sign-in (machine tag, hardware tag,
// machine kind and detail) and the processor text that rooms post, all formed
// from one set of facts so that each format can be checked from fixed facts.

#include "platform/UMachineFacts.h"

#include <QString>

#include <functional>
#include <optional>

// Three CPUID words as "XXXX-XXXX" each, concatenated.
QString CpuIdText(const TMachineFacts &facts);
// "[" disk serial (or computer name) "-" CPU id "]".
QString MachineTag(const TMachineFacts &facts);
// "[" disk serial or "CAS" "#" CPU id "#" processor description "#" board maker
// and serial or "CAB" "]", without spaces, the processor text's separators
// turned into "-".
QString HardwareTag(const TMachineFacts &facts, const QString &processorDescription);
// "VMWare", "VirtualPC", "UnknownVM" or "PC".
QString MachineKind(const TMachineFacts &facts);
// The VMware product code, "Wine", or for a plain PC the operating-system text.
QString MachineDetail(const TMachineFacts &facts);
// Product name, word size and service pack, without spaces ("WinXPProfessional32SP3").
QString OperatingSystemText(const TMachineFacts &facts);

// Lower-cases the text and capitalises each word; "ata", "ssd" and "asus"
// become upper-case.
QString TitleCase(const QString &text);

// "Code Name: <name> [<process>] - Launched: Q<q> <year>" of the first row of
// the code-name table that lists the family and model, or empty.
QString CodeNameText(int family, int model);

// What the processor text keeps for the whole run: filled by the first
// successful processor query, and the query runs again only while the cores
// text is empty.
struct TProcessorTextCache {
  QString cores;
  QString threads;
  QString socket;
  QString codeName;
};

using TProcessorQueryFunction = std::function<std::optional<TProcessorQuery>()>;

// "<name> - Socket: <socket> ¦¦ <code name> ¦¦ Cores: n - Threads: n ¦¦ Clock
// Speed: x.xx GHz"; "Unable to retrieve CPU information" without a processor name.
QString ProcessorText(TProcessorTextCache &cache, const TProcessorQueryFunction &query,
                      const std::optional<TProcessorInfo> &info);
// The same from this machine's processor.
QString ProcessorText(TProcessorTextCache &cache);
