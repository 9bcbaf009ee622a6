#pragma once
// The windows' colours when the desktop prefers dark ones.

// Gives the program a dark palette (on the Fusion style, which draws every
// control from the palette), unless the platform's own theme already gave a
// dark one. A skin's style sheet still applies on top.
void UseDarkColours();
// The program's palette is dark (the desktop's own, or the one given above):
// then the light default skin is left off.
bool PaletteIsDark();

// The chat displays keep a light page of this colour on every desktop (their
// lines are written in colours chosen for it); previews of display lines
// stand on it too.
inline constexpr char kDisplayPageColour[] = "#f4f4f4";
