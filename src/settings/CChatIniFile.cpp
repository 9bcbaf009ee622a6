/*
 * Keeps the registered records, each with a callback that writes its keys, and writes them all
 * into one INI file in registration order. A record is known by its address, so registering it
 * again replaces its earlier entry.
 */
#include "settings/CChatIniFile.h"

#include "common/CIniFile.h"

#include <QFileInfo>

#include <algorithm>

bool TChatIniFile::Exists() const {
  return !fileName_.isEmpty() && QFileInfo::exists(fileName_);
}

// Remove runs first so that each address has one entry; the new entry goes to the end of the write
// order.
void TChatIniFile::AddPart(const void *section, std::function<void(TIniFile &)> write) {
  Remove(section);
  parts_.push_back({section, std::move(write)});
}

void TChatIniFile::Remove(const void *section) {
  parts_.erase(std::remove_if(parts_.begin(), parts_.end(),
                              [section](const TPart &part) { return part.section == section; }),
               parts_.end());
}

void TChatIniFile::ReadInto(const std::function<void(const TIniFile &)> &read) const {
  const TIniFile ini(fileName_);
  read(ini);
}

// An empty file name gives false without touching the disk.
bool TChatIniFile::Save() const {
  if (fileName_.isEmpty())
    return false;
  TIniFile ini(fileName_);
  for (const TPart &part : parts_)
    part.write(ini);
  return ini.UpdateFile();
}
