#pragma once
// The colour effects of the user's own text: the colour list that travels as
// comma text ("#FF0000,#00FF00") and the chunky alternate colouring that the
// senders apply to a post body.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TSmileys;

// The colour texts of a comma text, empty entries left out.
QStringList ColourListOf(const QString &commaText);

// The chunky alternate colouring of a post body: the body is cut into as many
// runs as there are colours, each run opened by the colour escape (byte 1B,
// "[", the colour text, "m"). Tags, smiley codes of the catalogue and web
// addresses are copied whole and not counted; a web address and everything
// after it are left uncoloured at the end. The first colour covers
// length div n counted characters, every later one a character more.
QString ChunkyColour(const QString &text, const QString &colours, const TSmileys &smileys);

// The colour list of the effect holds at most this many colours.
inline constexpr int kMaxEffectColours = 20;

enum class TEffectKind { Blend, Alternate, Chunky };

// The preview strip's text: 131 "|" coloured as the effect colours the user's
// posts (chunky through ChunkyColour, otherwise a fade or alt tag around the
// bars; the bars alone when the list is empty).
QString EffectPreviewText(TEffectKind kind, const QStringList &colours, const TSmileys &smileys);

// "Add Random": the error text for an amount typed by the user with count
// colours listed, or nothing when that many can be added.
std::optional<QString> RandomAmountError(const QString &amount, int count);

// The lines of a fade file of the other messenger: CR dropped, only lines of
// six hexadecimal digits, each as "#" + the line, at most kMaxEffectColours.
QStringList ReadFadeFile(const QByteArray &bytes);
// Where that fade file may lie below a Windows drive folder (the drive_c of
// the user's Wine prefix), in the order tried.
QStringList FadeFileCandidates(const QString &driveFolder);
// The drive_c folder of the user's Wine prefix ($WINEPREFIX, else ~/.wine).
QString WineDriveFolder();

// The named colour presets: "Config/PresetNames.txt" (a name a line) and
// "Config/PresetColours.txt" (line n: the colours of preset n, each followed
// by ","). Read only when both files exist; names match without regard to
// case, the first match counting.
class TColourPresets {
public:
  struct TPreset {
    QString name;
    QStringList colours;
  };

  // A name without a line of colours has none; surplus colour lines are
  // dropped.
  void Load(const QString &programFolder);
  // Writes both files whole (creating "Config"); false when one could not be.
  [[nodiscard]] bool Save(const QString &programFolder) const;

  QStringList Names() const;
  const TPreset *Find(const QString &name) const;
  // Gives an existing name the colours, or appends a new preset.
  void Store(const QString &name, const QStringList &colours);
  // Returns false when no preset has the name.
  bool Remove(const QString &name);

private:
  std::vector<TPreset> presets_;
};
