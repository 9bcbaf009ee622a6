/*
 * Keeps the custom alert switches and the trigger word list, reads and writes them as an ini
 * section and a line list, and decides which word of a post fires an alert. AlertWords turns a
 * post into lower-cased words, and FiringTrigger looks for the lower-cased own name and the stored
 * triggers in that list, so a match needs lower case on both sides. Load and Save both walk the
 * kFlags table, which keeps each ini key paired with its settings field in one place.
 */
#include "alerts/CCustomAlerts.h"

#include "common/CIniFile.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "settings/USettingValues.h"

#include <QFile>

namespace {

const QString kSettingsFile = QStringLiteral("CustomAlerts.ini");
const QString kTriggersFile = QStringLiteral("CustomAlertTriggers.txt");
const QString kSection = QStringLiteral("Alerts");

// Only the 52 unaccented Latin letters count, so digits, punctuation and letters such as "é" are
// all treated as non-letters by AlertWords.
bool IsAsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Pairs an ini key with a pointer to the bool member it stands for, so one loop can read or write
// every switch.
struct TFlagKey {
  const char *key;
  bool TCustomAlertSettings::*field;
};
// The highlight colour is not a bool, so it stays out of this table and is handled on its own
// under the key "HC".
constexpr TFlagKey kFlags[] = {
    {"Alert", &TCustomAlertSettings::alert},
    {"Username", &TCustomAlertSettings::userName},
    {"Triggers", &TCustomAlertSettings::triggers},
    {"Highlight", &TCustomAlertSettings::highlight},
    {"PlaySound", &TCustomAlertSettings::playSound},
};

} // namespace

TCustomAlerts::TAddResult TCustomAlerts::AddTrigger(const QString &text) {
  // Trimming and lower-casing before the duplicate check make " Foo" and "foo" the same trigger.
  const QString word = text.trimmed().toLower();
  if (word.isEmpty())
    return TAddResult::Empty;
  if (triggers_.contains(word))
    return TAddResult::Exists;
  triggers_.append(word);
  return TAddResult::Added;
}

void TCustomAlerts::RemoveTrigger(int index) {
  // An index out of range, such as -1 when no list row is selected, is ignored.
  if (index >= 0 && index < triggers_.size())
    triggers_.removeAt(index);
}

bool TCustomAlerts::Active() const {
  return settings.alert && (settings.userName || settings.triggers);
}

QString TCustomAlerts::FiringTrigger(const QStringList &words, const QString &ownName) const {
  // The name is checked before any trigger. The name is returned in its original case, while the
  // comparison uses its lower-cased form.
  if (settings.userName && !ownName.isEmpty() && words.contains(ownName.toLower()))
    return ownName;
  if (settings.triggers)
    for (const QString &trigger : triggers_)
      if (words.contains(trigger))
        return trigger;
  return {};
}

void TCustomAlerts::Load(const QString &folder) {
  const QString settingsFile = FindExistingFileNoCase(folder, kSettingsFile);
  if (!settingsFile.isEmpty()) {
    const TIniFile ini(settingsFile);
    for (const TFlagKey &flag : kFlags)
      settings.*flag.field =
          ReadFlagValue(ini, kSection, QLatin1String(flag.key), settings.*flag.field);
    settings.highlightColour =
        ReadColourValue(ini, kSection, QStringLiteral("HC"), settings.highlightColour);
  }
  const QString triggersFile = FindExistingFileNoCase(folder, kTriggersFile);
  if (!triggersFile.isEmpty()) {
    // The list is cleared only when the file exists. Each line goes through AddTrigger, so blank
    // lines and duplicates are dropped and case is folded.
    triggers_.clear();
    for (const QString &line : ReadLineList(triggersFile))
      AddTrigger(line);
  }
}

bool TCustomAlerts::Save(const QString &folder) const {
  TIniFile ini(FindFileNoCase(folder, kSettingsFile));
  for (const TFlagKey &flag : kFlags)
    ini.WriteBool(kSection, QLatin1String(flag.key), settings.*flag.field);
  WriteColourValue(ini, kSection, QStringLiteral("HC"), settings.highlightColour);
  // Both files are written even when the first write fails, and the result is false if either
  // write failed.
  const bool settingsSaved = ini.UpdateFile();
  const bool triggersSaved = WriteLineList(FindFileNoCase(folder, kTriggersFile), triggers_);
  return settingsSaved && triggersSaved;
}

QStringList AlertWords(const QString &plainText, const QString &ownName) {
  // Splits at plain spaces only, so tabs and line breaks stay inside words.
  QStringList words = plainText.split(u' ', Qt::SkipEmptyParts);
  for (QString &word : words) {
    // Single-character words and the own name are only lower-cased. Other words lose at most one
    // character at each end: "(bob)" becomes "bob", "hi!!" becomes "hi!", and "x!" becomes "x"
    // with its front left alone.
    if (word.size() > 1 && !SameName(word, ownName)) {
      if (!IsAsciiLetter(word.back()))
        word.chop(1);
      if (word.size() > 1 && !IsAsciiLetter(word.front()))
        word.remove(0, 1);
    }
    word = word.toLower();
  }
  return words;
}
