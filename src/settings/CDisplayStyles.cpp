/*
 * Holds one text style per row of a fixed table, plus the entering and leaving line templates, and
 * turns them into font markup. The constructor and ResetToDefaults fill the styles from the table,
 * Load overrides them from an INI file, and Save writes them back. StyleTag gives a style's
 * opening markup. MovementPieces splits a movement template around its name placeholder into
 * styled pieces, and MovementLine joins those pieces with the link and the escaped name.
 * SharedDisplayStyles hands out one instance for the program.
 */
#include "settings/CDisplayStyles.h"

#include "common/CIniFile.h"
#include "common/UColour.h"
#include "markup/UMarkup.h"

#include <QFileInfo>

namespace {

struct TStyleRow {
  const char *section;
  const char *face;
  int size;
  QRgb colour;
  bool bold, italic, underline;
};

// Indexed by TDisplayStyleId, so the rows must stay in the enum's order; each row gives a section
// name and the default style.
constexpr TStyleRow kRows[kDisplayStyleCount] = {
    {"dispDefaultFont", "Arial", 10, 0x000000, false, false, false},
    {"dispYourUsername", "Comic Sans MS", 10, 0x114789, true, false, false},
    {"dispOtherUsername", "Comic Sans MS", 10, 0xC00000, true, false, false},
    {"dispUsernameEntering", "Comic Sans MS", 10, 0xFF0000, true, false, false},
    {"dispUsernameLeaving", "Comic Sans MS", 10, 0xFF0000, true, false, false},
    {"dispMovement", "Comic Sans MS", 10, 0x000000, true, false, false},
    {"dispSystemMessage", "Tahoma", 9, 0x000000, true, false, false},
    {"ulYourUsername", "Tahoma", 9, 0x114789, true, false, false},
    {"ulOtherUsername", "Tahoma", 9, 0xC00000, true, false, false},
    {"ulContactUsername", "Tahoma", 9, 0x008000, true, false, false},
    {"ulRoomCreatorUsername", "Tahoma", 9, 0xC00000, true, false, true},
    {"ulGamingUsername", "Tahoma", 9, 0x800080, false, false, false},
    {"ulAdminUsername", "Tahoma", 9, 0x0000FF, true, false, false},
};

// "True", "False" or a number (non-zero is true); anything else is a
// conversion error.
std::optional<bool> ReadStyleFlag(const TIniFile &ini, const QString &section, const char *key,
                                  bool current) {
  // A missing or empty value keeps the current flag. Examples: "true" gives true, "2" gives true,
  // "0" gives false, and "yes" gives no value.
  const QString text = ini.ReadString(section, QLatin1String(key), QString());
  if (text.isEmpty())
    return current;
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
    return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
    return false;
  bool ok = false;
  const int number = text.toInt(&ok);
  if (!ok)
    return std::nullopt;
  return number != 0;
}

const QString kMovement = QStringLiteral("MovementMsgs");
const QString kUserNameTag = QStringLiteral("<username>");

} // namespace

TDisplayStyles::TDisplayStyles() {
  for (int i = 0; i < kDisplayStyleCount; ++i)
    styles_[size_t(i)] = DefaultStyle(TDisplayStyleId(i));
}

QString TDisplayStyles::SectionName(TDisplayStyleId id) {
  return QLatin1String(kRows[size_t(id)].section);
}

TDisplayStyle TDisplayStyles::DefaultStyle(TDisplayStyleId id) {
  const TStyleRow &row = kRows[size_t(id)];
  return {QLatin1String(row.face),
          row.size,
          QColor::fromRgb(row.colour),
          row.bold,
          row.italic,
          row.underline};
}

// If the file is missing, every style and both templates keep their values.
void TDisplayStyles::Load(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return;
  const TIniFile ini(fileName);
  for (int i = 0; i < kDisplayStyleCount; ++i) {
    TDisplayStyle &style = styles_[size_t(i)];
    const QString section = SectionName(TDisplayStyleId(i));
    style.face = ini.ReadString(section, QStringLiteral("FontFace"), style.face);
    // A FontSize that is present but not a number becomes 10; a missing one keeps the current
    // size.
    const QString size = ini.ReadString(section, QStringLiteral("FontSize"), QString());
    if (!size.isEmpty()) {
      bool ok = false;
      const int points = size.toInt(&ok);
      style.size = ok ? points : 10;
    }
    const QString colour = ini.ReadString(section, QStringLiteral("FontColour"), QString());
    if (!colour.isEmpty())
      style.colour = TextToColour(colour);
    for (auto [key, field] :
         {std::pair{"IsBold", &TDisplayStyle::bold}, std::pair{"IsItalic", &TDisplayStyle::italic},
          std::pair{"IsUnderline", &TDisplayStyle::underline}}) {
      const std::optional<bool> flag = ReadStyleFlag(ini, section, key, style.*field);
      // A flag that fails to convert ends the whole Load: later flags and styles keep their
      // values, and the movement templates are not read.
      if (!flag)
        return;
      style.*field = *flag;
    }
  }
  enters_ = ini.ReadString(kMovement, QStringLiteral("Enters"), enters_);
  leaves_ = ini.ReadString(kMovement, QStringLiteral("Leaves"), leaves_);
}

bool TDisplayStyles::Save(const QString &fileName) const {
  TIniFile ini(fileName);
  // Flags are written as "True" and "False", which ReadStyleFlag reads back.
  auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
  for (int i = 0; i < kDisplayStyleCount; ++i) {
    const TDisplayStyle &style = styles_[size_t(i)];
    const QString section = SectionName(TDisplayStyleId(i));
    ini.WriteString(section, QStringLiteral("FontFace"), style.face);
    ini.WriteString(section, QStringLiteral("FontSize"), QString::number(style.size));
    ini.WriteString(section, QStringLiteral("FontColour"), ColourToText(style.colour));
    ini.WriteString(section, QStringLiteral("IsBold"), flag(style.bold));
    ini.WriteString(section, QStringLiteral("IsItalic"), flag(style.italic));
    ini.WriteString(section, QStringLiteral("IsUnderline"), flag(style.underline));
  }
  ini.WriteString(kMovement, QStringLiteral("Enters"), enters_);
  ini.WriteString(kMovement, QStringLiteral("Leaves"), leaves_);
  return ini.UpdateFile();
}

// Double quotes are dropped from the face so it cannot end the face attribute. Example: Tahoma,
// size 9, bold, without colour gives <font face="Tahoma" size="9"><b>; with colour, the colour
// text goes in its own angle brackets before <b>.
QString TDisplayStyles::StyleTag(TDisplayStyleId id, bool withColour) const {
  const TDisplayStyle &style = Style(id);
  QString face = style.face;
  face.remove(u'"');
  QString tag = QStringLiteral("<font face=\"") + face + QStringLiteral("\" size=\"") +
                QString::number(style.size) + u'"';
  tag +=
      withColour ? QStringLiteral("><") + ColourToText(style.colour) + u'>' : QStringLiteral(">");
  if (style.bold)
    tag += QStringLiteral("<b>");
  if (style.italic)
    tag += QStringLiteral("<i>");
  if (style.underline)
    tag += QStringLiteral("<u>");
  return tag;
}

QString TDisplayStyles::DefaultEntersTemplate() {
  return QStringLiteral("<username> enters");
}

QString TDisplayStyles::DefaultLeavesTemplate() {
  return QStringLiteral("<username> leaves");
}

// The gaming-user list style keeps its current value; every other style and both templates return
// to their defaults.
void TDisplayStyles::ResetToDefaults() {
  for (int i = 0; i < kDisplayStyleCount; ++i)
    if (TDisplayStyleId(i) != TDisplayStyleId::ListGamingUsername)
      styles_[size_t(i)] = DefaultStyle(TDisplayStyleId(i));
  enters_ = DefaultEntersTemplate();
  leaves_ = DefaultLeavesTemplate();
}

// A text piece is a style tag followed by text; a name piece holds only the name's style tag, and
// MovementLine puts the name after it. Example: "<username> enters" gives the name piece, then the
// movement tag plus " enters". "Hi <username>" gives the movement tag plus "Hi ", then the name
// piece, then a piece with the movement tag alone.
QList<TDisplayStyles::TMovementPiece> TDisplayStyles::MovementPieces(bool entering) const {
  const QString movement = StyleTag(TDisplayStyleId::Movement, true);
  const QString nameStyle = StyleTag(
      entering ? TDisplayStyleId::UsernameEntering : TDisplayStyleId::UsernameLeaving, true);
  const QString &line = entering ? enters_ : leaves_;
  QList<TMovementPiece> pieces;
  // Text before the first name gets the movement style unless the template
  // starts with the name; text after a name always does, as the name's style
  // ends there.
  QString style =
      QStringView(line).left(kUserNameTag.size()).compare(kUserNameTag, Qt::CaseInsensitive) != 0
          ? movement
          : QString();
  qsizetype at = 0;
  while (true) {
    const qsizetype next = line.indexOf(kUserNameTag, at, Qt::CaseInsensitive);
    const QString text = line.mid(at, next < 0 ? -1 : next - at);
    // A piece is skipped only when both its style and its text are empty, which happens only
    // before a name at the very start of the template.
    if (!style.isEmpty() || !text.isEmpty())
      pieces.append({style + text, false});
    if (next < 0)
      break;
    pieces.append({nameStyle, true});
    style = movement;
    at = next + kUserNameTag.size();
  }
  return pieces;
}

// Before each name, the closing bold, italic and underline tags end what the preceding style
// opened, and then the link and the name style open. After the name, the font, those tags and the
// link close. lastChar is set back to 0 after each name, so every name starts AppendHtmlEscaped
// from the same state.
QString TDisplayStyles::MovementLine(bool entering, const QString &link,
                                     const QString &name) const {
  QString line;
  char16_t lastChar = 0;
  for (const TMovementPiece &piece : MovementPieces(entering)) {
    if (!piece.name) {
      line += piece.markup;
      continue;
    }
    line += QStringLiteral("</b></i></u>") + link + piece.markup;
    AppendHtmlEscaped(line, name, lastChar);
    line += QStringLiteral("</font></b></i></u></a>");
    lastChar = 0;
  }
  return line;
}

// A function-local static, built on the first call with the table defaults; every later caller
// gets the same instance, so a Load into it changes what they all see.
TDisplayStyles &SharedDisplayStyles() {
  static TDisplayStyles styles;
  return styles;
}
