#pragma once
// Colour text ("#" + six upper-case hex digits, red, green, blue) and the level
// colours of users and rooms.

#include <QColor>
#include <QString>
#include <QStringView>
#include <optional>

QString ColourToText(const QColor &colour);

// Drops a leading "#" and then a leading "$"; anything but exactly six
// hexadecimal digits reads as black.
QColor TextToColour(QStringView text);

// Level "1" to "8" gives its colour; any other level gives none.
std::optional<QColor> LevelColour(QStringView level);
