#pragma once
// The desktop's light or dark preference, as the desktop portal's settings
// give it (org.freedesktop.appearance color-scheme: 1 prefers dark).

// True when the desktop asks programs for dark colours. Asked once at start;
// false without a portal (a portal that is not running is not started).
bool DesktopPrefersDark();
