#pragma once
// The windows' colours when the desktop prefers dark ones.

// Gives the program a dark palette (on the Fusion style, which draws every
// control from the palette), unless the platform's own theme already gave a
// dark one. A skin's style sheet still applies on top.
void UseDarkColours();
// The program's palette is dark (the desktop's own, or the one given above):
// then the light default skin is left off.
bool PaletteIsDark();
