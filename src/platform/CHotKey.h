#pragma once
// A system-wide hot key: F2 without modifier keys, delivered whichever window
// has the focus. On X11 the key is grabbed on the root window; elsewhere (and
// when another program holds it) registration fails and the caller falls
// back to its own window's shortcut. Tests use a fake.

#include <functional>
#include <memory>

class THotKey {
public:
  virtual ~THotKey() = default;
  // False when the key cannot be taken.
  virtual bool Register() = 0;
  virtual void Unregister() = 0;
  virtual bool Registered() const = 0;

  std::function<void()> OnPressed;
};

// F2 on the X11 display the application runs on.
std::unique_ptr<THotKey> CreateF2HotKey();
