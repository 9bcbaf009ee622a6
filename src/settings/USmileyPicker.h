#pragma once
// The page of the smiley picker ("Emoticon Preview"): one entry per picture of
// the catalogue, in catalogue order, with the adult filter applied; a picture
// used by several codes shows once, under its first code. A pointer resting
// on an entry shows its code in a tooltip. Clicking an entry navigates to
// "smiley:a" + the entry's catalogue index; the page reports that address to
// the picker as a console message instead of navigating.
//
// Codes and addresses are written escaped into their attributes, and the
// page's script only reads them as text, so a catalogue entry can never add
// markup or script to the page.

#include <QString>

#include <optional>

class TSmileys;

QString SmileyPickerPage(const TSmileys &smileys);

// The address a console message of the page reports as clicked, or empty.
QString PickedLinkOfMessage(const QString &message);

// The catalogue index of a clicked address ("smiley:a12", letter case of the
// scheme ignored), or nothing when the address is not a picker link or names
// no entry of the catalogue.
std::optional<int> PickedSmileyIndex(const QString &address, const TSmileys &smileys);
