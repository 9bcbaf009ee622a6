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

void TDisplayStyles::Load(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return;
  const TIniFile ini(fileName);
  for (int i = 0; i < kDisplayStyleCount; ++i) {
    TDisplayStyle &style = styles_[size_t(i)];
    const QString section = SectionName(TDisplayStyleId(i));
    style.face = ini.ReadString(section, QStringLiteral("FontFace"), style.face);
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

void TDisplayStyles::ResetToDefaults() {
  for (int i = 0; i < kDisplayStyleCount; ++i)
    if (TDisplayStyleId(i) != TDisplayStyleId::ListGamingUsername)
      styles_[size_t(i)] = DefaultStyle(TDisplayStyleId(i));
  enters_ = DefaultEntersTemplate();
  leaves_ = DefaultLeavesTemplate();
}

QString TDisplayStyles::MovementLine(bool entering, const QString &link,
                                     const QString &name) const {
  const QString movement = StyleTag(TDisplayStyleId::Movement, true);
  QString line = entering ? enters_ : leaves_;
  if (QStringView(line).left(kUserNameTag.size()).compare(kUserNameTag, Qt::CaseInsensitive) != 0)
    line.prepend(movement);
  QString piece =
      QStringLiteral("</b></i></u>") + link +
      StyleTag(entering ? TDisplayStyleId::UsernameEntering : TDisplayStyleId::UsernameLeaving,
               true);
  char16_t lastChar = 0;
  AppendHtmlEscaped(piece, name, lastChar);
  piece += QStringLiteral("</font></b></i></u></a>") + movement;
  // The escaped name holds no "<", so the replacement cannot make a new
  // placeholder.
  return line.replace(kUserNameTag, piece, Qt::CaseInsensitive);
}

TDisplayStyles &SharedDisplayStyles() {
  static TDisplayStyles styles;
  return styles;
}
