#include "os/linux/x11/x11_lazy_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace velloran::os::linux_os {

namespace {

constexpr unsigned long kMapNotices = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;

// Asks the server to tell this connection of every new keyboard map. Xlib's keyboard extension
// otherwise passes a change on only once the connection itself has looked a key up. The event
// base of the extension's notices, or -1 without it (core notices only).
int ask_for_map_notices(Display* display) {
  int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) return -1;
  if (!XkbSelectEvents(display, XkbUseCoreKbd, kMapNotices, kMapNotices)) return -1;
  return event_base;
}

struct NoticeTypes {
  int xkb_event_base;
};

Bool is_map_notice(Display*, XEvent* event, XPointer arg) {
  const auto* types = reinterpret_cast<const NoticeTypes*>(arg);
  if (event->type == MappingNotify) return event->xmapping.request != MappingPointer;
  if (types->xkb_event_base < 0 || event->type != types->xkb_event_base) return False;
  const int kind = reinterpret_cast<const XkbEvent*>(event)->any.xkb_type;
  return kind == XkbMapNotify || kind == XkbNewKeyboardNotify;
}

// Nothing else is read on these connections, so the server's notices of a new keyboard or
// modifier map wait in the queue; Xlib's own tables (XKeysymToKeycode) are brought up to date
// with them. Reading them also keeps them from piling up over a long session.
bool keyboard_map_changed(Display* display, int xkb_event_base) {
  NoticeTypes types{xkb_event_base};
  bool changed = false;
  XEvent event;
  while (XCheckIfEvent(display, &event, is_map_notice, reinterpret_cast<XPointer>(&types))) {
    if (event.type == MappingNotify)
      XRefreshKeyboardMapping(&event.xmapping);
    else if (reinterpret_cast<XkbEvent*>(&event)->any.xkb_type == XkbMapNotify)
      XkbRefreshKeyboardMapping(&reinterpret_cast<XkbEvent*>(&event)->map);
    changed = true;
  }
  return changed;
}

}  // namespace

Expected<void, std::string> LazyConnection::use(const std::function<void(_XDisplay*, const X11KeyMap&)>& work) {
  std::lock_guard lock(mutex_);
  if (!display_) {
    auto opened = open_display(display_name_);
    if (!opened) return forward_error(opened);
    display_ = std::move(*opened);
    // Asked before the map is read, so no change after the reading goes unnoticed.
    xkb_event_base_ = ask_for_map_notices(display_.get());
    keymap_.emplace(display_.get());
    ++generation_;
  } else if (keyboard_map_changed(display_.get(), xkb_event_base_)) {
    keymap_.emplace(display_.get());
    ++generation_;
  }
  work(display_.get(), *keymap_);
  return {};
}

}  // namespace velloran::os::linux_os
