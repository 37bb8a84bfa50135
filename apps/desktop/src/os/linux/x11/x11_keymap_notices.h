#pragma once
// The server's notices that the keyboard or modifier map changed (a layout switch, a program
// remapping keys), on one connection. A new keyboard reaches an Xlib client only as a keyboard
// extension notice, which Xlib asks for and passes on only once the connection has looked a
// key up: so the connection asks for those notices itself.

union _XEvent;
struct _XDisplay;

namespace velloran::os::linux_os {

class KeyMapNotices {
 public:
  // Asks the server for them; a map read after this misses no change.
  explicit KeyMapNotices(_XDisplay* display);

  bool is_notice(const _XEvent& event) const;

 private:
  // -1 without the keyboard extension: core notices only.
  int xkb_event_base_ = -1;
};

}  // namespace velloran::os::linux_os
