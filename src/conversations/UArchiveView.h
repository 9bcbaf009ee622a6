#pragma once
// What the archive window shows of an archived line, as pure functions: the
// HTML of one line and the renderer settings taken from the preferences.
//
// Everything in an archive file is outside text (names and messages other
// users wrote, or whatever a damaged file holds): the time stamp and the name
// reach the HTML escaped, in text and in attributes alike, and the message goes
// through the markup renderer with escaping on. A line that is not an entry is
// shown escaped, as it is.

#include "compose/UPostLine.h"
#include "markup/CQenAdvRC.h"
#include "settings/CPreferences.h"

#include <QString>

// The name colours: the partner's lines and the user's own.
inline constexpr char kArchivePartnerColour[] = "#C00000";
inline constexpr char kArchiveOwnColour[] = "#114789";

// The lines the viewer keeps: the preference "Limit", or 1000 when it is not a
// positive number.
int ArchiveLineLimit(const TPreferences &preferences);

// The HTML of one deciphered line of the partner's archive: the time stamp,
// the name in bold as a "user:a" link titled "User: " and the name (in the
// partner colour when it is the partner, else in the own colour), ": " and the
// message as the renderer writes it.
QString ArchiveLineHtml(const QString &line, const QString &partner, TQenAdvRC &renderer,
                        const TRenderCall &call);
