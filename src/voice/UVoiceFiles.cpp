/*
 * Reads and writes the voice settings: voice-bar colour texts split into three colours, a
 * per-speaker volume list in its own INI file, and the voice menu options in the "Voice" section
 * of the chat INI. The volume list keeps one entry per name regardless of case; Load fills it
 * through SetVolume, and Save writes only the entries marked persist, renumbered from Item0.
 * TVoiceOptions::Load falls back to a default-constructed TVoiceOptions for each key. Save writes
 * each radio choice as a set of flags, and Load rebuilds the choice from some of them.
 */
#include "voice/UVoiceFiles.h"

#include "common/CIniFile.h"
#include "common/UColour.h"

#include <QFile>

#include <algorithm>

namespace {
const QString kVoice = QStringLiteral("Voice");
} // namespace

std::optional<std::array<QColor, 3>> ParseVoiceBarColours(QStringView text) {
  // 21 characters is three parts of '#' plus six digits each. mid(1) drops the leading '#' so the
  // split yields the three colour texts, e.g. "#F4F4F4#008000#FF0000" gives "F4F4F4", "008000" and
  // "FF0000".
  if (text.size() != 21)
    return std::nullopt;
  const QList<QStringView> parts = text.mid(1).split(u'#');
  // A text of the right length with a '#' missing or added gives some other number of parts, and
  // so no colours.
  if (parts.size() != 3)
    return std::nullopt;
  return std::array<QColor, 3>{TextToColour(parts[0]), TextToColour(parts[1]),
                               TextToColour(parts[2])};
}

int TUserVolumeCollection::VolumeFor(const QString &user, int def) const {
  // Linear search; the first case-insensitive match wins.
  for (const TUserVolume &item : items_)
    if (item.user.compare(user, Qt::CaseInsensitive) == 0)
      return item.volume;
  return def;
}

void TUserVolumeCollection::SetVolume(const QString &user, int volume, bool persist) {
  for (TUserVolume &item : items_)
    if (item.user.compare(user, Qt::CaseInsensitive) == 0) {
      item.volume = volume;
      item.persist = persist;
      return;
    }
  // A new name is appended. An existing name, in any case, keeps its stored spelling and takes the
  // new volume and persist flag.
  items_.append({user, volume, persist});
}

void TUserVolumeCollection::Load(const QString &fileName) {
  // Cleared first so a reload never mixes in old entries; entries that were not persisted are
  // dropped as well.
  items_.clear();
  const TIniFile ini(fileName);
  const int count = ini.ReadInteger(QStringLiteral("Load"), QStringLiteral("Count"), 0);
  // The count comes from the file, so the loop is capped at 100000 sections.
  for (int i = 0; i < count && i < 100000; ++i) {
    const QString section = QStringLiteral("Item") + QString::number(i);
    const QString user = ini.ReadString(section, QStringLiteral("User"), QString());
    if (user.isEmpty())
      continue;
    // Going through SetVolume makes duplicate names in the file collapse into one entry with the
    // last one's volume.
    SetVolume(user, ini.ReadInteger(section, QStringLiteral("Volume"), 0), true);
  }
}

bool TUserVolumeCollection::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  // Cleared so that sections from an earlier, longer list do not survive in the file.
  ini.Clear();
  ini.WriteInteger(QStringLiteral("Load"), QStringLiteral("Count"),
                   int(std::count_if(items_.begin(), items_.end(),
                                     [](const TUserVolume &item) { return item.persist; })));
  int written = 0;
  for (const TUserVolume &item : items_) {
    if (!item.persist)
      continue;
    // written counts only persisted entries, so the sections run Item0..ItemN-1 without gaps even
    // when non-persisted entries lie between them. This matches the Count written above.
    const QString section = QStringLiteral("Item") + QString::number(written++);
    ini.WriteString(section, QStringLiteral("User"), item.user);
    ini.WriteInteger(section, QStringLiteral("Volume"), item.volume);
  }
  return ini.UpdateFile();
}

void TVoiceOptions::Load(const TIniFile &ini) {
  // Holds the member defaults used as fallbacks for missing keys.
  const TVoiceOptions d;
  const auto flag = [&](const char *key, bool def) {
    return ini.ReadBool(kVoice, QLatin1String(key), def);
  };
  autoMute = flag("AutoMute", d.autoMute);
  userVolumes = flag("UserVolumes", d.userVolumes);
  micLockToggle = flag("MicLockToggle", d.micLockToggle);
  // The highest-numbered Eff flag that is set wins; with none set the effect is 0. EffNone is
  // written but never read.
  effect = 0;
  for (int i = 1; i <= 4; ++i)
    if (flag(QStringLiteral("Eff%1").arg(i).toLatin1().constData(), false))
      effect = i;
  // Only LatencyHigh, BandwidthLow and BandwidthMedium are read back. Low wins over Medium, and
  // neither set gives 2.
  latencyOptimal = !flag("LatencyHigh", false);
  bandwidth = flag("BandwidthLow", false) ? 0 : flag("BandwidthMedium", false) ? 1 : 2;
  soundVolume = ini.ReadInteger(kVoice, QStringLiteral("SoundVol"), d.soundVolume);
  micVolume = ini.ReadInteger(kVoice, QStringLiteral("KVMicVolume"), d.micVolume);
  for (int i = 0; i < 3; ++i)
    ownBar[i] = TextToColour(ini.ReadString(kVoice, QStringLiteral("VCBarColour%1").arg(i + 1),
                                            ColourToText(d.ownBar[i])));
  useOwnBar = flag("VCBarSend", d.useOwnBar);
}

void TVoiceOptions::Save(TIniFile &ini) const {
  const auto flag = [&](const QString &key, bool value) { ini.WriteBool(kVoice, key, value); };
  flag(QStringLiteral("AutoMute"), autoMute);
  flag(QStringLiteral("UserVolumes"), userVolumes);
  flag(QStringLiteral("MicLockToggle"), micLockToggle);
  for (int i = 1; i <= 4; ++i)
    flag(QStringLiteral("Eff%1").arg(i), effect == i);
  flag(QStringLiteral("EffNone"), effect == 0);
  flag(QStringLiteral("LatencyOptimal"), latencyOptimal);
  flag(QStringLiteral("LatencyHigh"), !latencyOptimal);
  flag(QStringLiteral("BandwidthHigh"), bandwidth == 2);
  flag(QStringLiteral("BandwidthMedium"), bandwidth == 1);
  flag(QStringLiteral("BandwidthLow"), bandwidth == 0);
  ini.WriteInteger(kVoice, QStringLiteral("SoundVol"), soundVolume);
  ini.WriteInteger(kVoice, QStringLiteral("KVMicVolume"), micVolume);
  for (int i = 0; i < 3; ++i)
    ini.WriteString(kVoice, QStringLiteral("VCBarColour%1").arg(i + 1), ColourToText(ownBar[i]));
  flag(QStringLiteral("VCBarSend"), useOwnBar);
}
