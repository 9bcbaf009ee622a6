#pragma once
// How long the desktop has seen no keyboard or mouse input, asked of the
// desktop itself, so that input to other programs counts too. Each source
// answers nothing where it is not available.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct TIdleSource {
  QString name;
  std::function<std::optional<std::int64_t>()> idleMilliseconds;
};

// The desktop's sources, in the order they are tried: the freedesktop screen
// saver and the GNOME idle monitor on the session bus, then the X11
// screen-saver extension.
std::vector<TIdleSource> DesktopIdleSources();
