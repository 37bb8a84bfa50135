#include "os/linux/x11/x11_keymap_notices.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace velloran::os::linux_os {

namespace {

constexpr unsigned long kMapNotices = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;

}  // namespace

KeyMapNotices::KeyMapNotices(Display* display) {
  int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor) &&
      XkbSelectEvents(display, XkbUseCoreKbd, kMapNotices, kMapNotices))
    xkb_event_base_ = event_base;
}

bool KeyMapNotices::is_notice(const XEvent& event) const {
  if (event.type == MappingNotify) return event.xmapping.request != MappingPointer;
  if (xkb_event_base_ < 0 || event.type != xkb_event_base_) return false;
  const int kind = reinterpret_cast<const XkbEvent&>(event).any.xkb_type;
  return kind == XkbMapNotify || kind == XkbNewKeyboardNotify;
}

}  // namespace velloran::os::linux_os
