#pragma once
// The style header that travels in front of a private message or a room post
// and carries the sender's name styling, "<font INF ID:KVM VER:132 ...>", and
// the format prefix of the sender's own text: reading the header, the name
// blend, background and shadows it asks for, and writing both.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// What a header said (TINF): at most ten KEY:VALUE pairs, the first of each
// key kept, with the version and the identity read from "VER" and "ID".
struct TStyleHeader {
  static constexpr int kMaxPairs = 10;
  QStringList keys;
  QStringList values;
  int version = 0;
  QString identity;

  int Count() const { return int(keys.size()); }
  // The value of the first pair with that key (letter case ignored), if any.
  std::optional<QString> Value(QStringView key) const;
};

// Reads a header, angle brackets included. One that cannot be read yields the
// single pair "error" = "e-caused".
TStyleHeader ParseStyleHeader(const QString &header);

// Cuts a leading header off a message: when the text holds ">" and its first
// ten characters are "<font inf " (letter case ignored), everything up to and
// including the first ">" is removed and returned.
std::optional<QString> TakeStyleHeader(QString &text);

// The blend tag of an IDC value ("$" BBGGRR "$" BBGGRR, each colour blue
// first): "<fade #RRGGBB,#RRGGBB>", white shown as #C0C0C0. Nothing for a
// value that is not exactly that.
std::optional<QString> BlendTagFromIDC(QStringView value);

// The shadows of a "Style,colour" value (TS and US): the font tag that wraps
// the text and the style fragment of the name. Empty for a value without a
// comma or an unknown style ("Standard" or empty, "Letterpress", "Heavy").
QString TextShadowTag(QStringView value);
QString NameShadowStyle(QStringView value);

// The sender's own styling as it goes out.
struct TOutgoingStyle {
  bool nameBlend = false;
  QColor blendFrom, blendTo;
  int nameBackground = 0;  // 1..24, else none
  bool textShadow = false; // the Shadow button is down
  QString textShadowStyle;
  QColor textShadowColour;
  bool nameShadow = false;
  QString nameShadowStyle;
  QColor nameShadowColour;
  QString avatar; // empty: none (or the room's avatar display is off)
};
// The header, or empty when neither a blend nor a background is set.
QString WriteStyleHeader(const TOutgoingStyle &style);

// The header of a room post, always present: the same items, with " V:" and
// the voice-bar colours after the blend, or " V:K" when none are sent.
QString WriteRoomStyleHeader(const TOutgoingStyle &style, const QStringList &voiceBarColours);

// The format of the sender's own text.
enum class TColourEffect { None, Blend, Alternate, Chunky };
struct TOutgoingFormat {
  QString face = QStringLiteral("Arial");
  int size = 10;
  bool bold = false, italic = false, underline = false;
  QColor colour = QColor(0, 0, 0);
  TColourEffect effect = TColourEffect::None;
  QString colourList; // "#RRGGBB,#RRGGBB,..."
  bool tattoo = false;
  QString tattooText;
  QString tattooFace;
  int tattooSize = 14;
  QColor tattooColour;
  bool tattooBold = false, tattooItalic = false, tattooUnderline = false;
};
// The tattoo and the font opening, with no body.
QString FormatPrefix(const TOutgoingFormat &format);
// The prefix and the body in its colour or colour effect.
QString FormattedText(const TOutgoingFormat &format, const QString &body);
