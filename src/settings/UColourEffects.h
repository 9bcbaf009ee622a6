#pragma once
// The colour effects of the user's own text: the colour list that travels as
// comma text ("#FF0000,#00FF00") and the chunky alternate colouring that the
// senders apply to a post body.

#include <QString>
#include <QStringList>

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
