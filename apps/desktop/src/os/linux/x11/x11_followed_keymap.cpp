#include "os/linux/x11/x11_followed_keymap.h"

#include <X11/Xlib.h>

namespace velloran::os::linux_os {

FollowedKeyMap::FollowedKeyMap(Display* display) : notices_(display), keymap_(display) {}

const X11KeyMap& FollowedKeyMap::after_round_trip(Display* display) {
  bool changed = false;
  // XPending, not just a look at Xlib's queue: notices that came with the answer may still wait
  // in the connection's own buffer.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    changed = notices_.is_notice(event) || changed;
  }
  if (changed) keymap_ = X11KeyMap(display);
  return keymap_;
}

}  // namespace velloran::os::linux_os
