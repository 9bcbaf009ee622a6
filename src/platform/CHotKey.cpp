/*
 * Grabs F2 on the X11 root window through the Qt application's xcb connection and watches raw xcb
 * events for its presses. Register grabs the key once per lock-key combination and undoes every
 * grab if any one is refused; only then does it install the event filter. Unregister removes the
 * filter before releasing the grabs, and the destructor unregisters, so a dropped hot key gives
 * the key back.
 */
#include "platform/CHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Lock keys that must not stop the grab: Caps Lock and Num Lock (Mod2).
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

class TX11HotKey : public THotKey, public QAbstractNativeEventFilter {
public:
  ~TX11HotKey() override { Unregister(); }

  bool Register() override {
    if (registered_)
      return true;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
      return false;
    connection_ = x11->connection();
    keycode_ = XKeysymToKeycode(x11->display(), XK_F2);
    if (keycode_ == 0)
      return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Each grab is checked at once, so a refusal is known before the filter goes in; the four
    // grabs (no lock, Caps, Num, both) let F2 work with either lock on.
    for (std::uint16_t modifiers : kLockVariants) {
      xcb_generic_error_t *error = xcb_request_check(
          connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode_,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      if (error) {
        std::free(error);
        Ungrab();
        return false; // another program holds F2
      }
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    registered_ = true;
    return true;
  }

  void Unregister() override {
    if (!registered_)
      return;
    registered_ = false;
    if (QCoreApplication::instance())
      QCoreApplication::instance()->removeNativeEventFilter(this);
    Ungrab();
  }

  bool Registered() const override { return registered_; }

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit of response_type marks events sent by another client; masking it off lets such
    // key presses count too.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
      return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    // Only F2 delivered to the root window is taken; returning true swallows the event so Qt does
    // not handle it as well.
    if (key->detail != keycode_ || key->event != root_)
      return false;
    if (OnPressed)
      OnPressed();
    return true;
  }

private:
  void Ungrab() {
    if (!connection_)
      return;
    for (std::uint16_t modifiers : kLockVariants)
      xcb_ungrab_key(connection_, keycode_, root_, modifiers);
    xcb_flush(connection_);
  }

  xcb_connection_t *connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_keycode_t keycode_ = 0;
  bool registered_ = false;
};

} // namespace

std::unique_ptr<THotKey> CreateF2HotKey() {
  return std::make_unique<TX11HotKey>();
}
