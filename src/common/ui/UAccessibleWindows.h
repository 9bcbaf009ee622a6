#pragma once
// Assistive technology sees every top-level window of the program as a
// window named by its title. The program's windows are plain widgets, which
// the toolkit reports as a filler panel without a name; installed once at
// start, this reports them with the window role, and their title as their
// name unless a window sets a name of its own.

void InstallWindowAccessibility();
