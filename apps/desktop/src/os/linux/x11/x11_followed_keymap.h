#pragma once
// The key map of a connection that reads no events of its own, kept until the server's notice
// of a change: reading the whole map for every small query would cost a round trip each. The
// notices wait in the connection's queue; once a round trip is answered, every change the
// server made before it has its notice there.

#include "os/linux/x11/x11_keymap.h"
#include "os/linux/x11/x11_keymap_notices.h"

struct _XDisplay;

namespace velloran::os::linux_os {

class FollowedKeyMap {
 public:
  explicit FollowedKeyMap(_XDisplay* display);

  // Call right after a round trip on the connection. Takes everything queued on it.
  const X11KeyMap& after_round_trip(_XDisplay* display);

 private:
  // Asked for before the first reading.
  KeyMapNotices notices_;
  X11KeyMap keymap_;
};

}  // namespace velloran::os::linux_os
