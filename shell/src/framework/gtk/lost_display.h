#pragma once
// A lost X connection ends the program as SIGTERM does (the exit handler runs: coordinator shut
// down, system volume restored, persistence flushed) with status 0, not inside Xlib with 1.

#include <functional>

struct _XDisplay;

namespace velloran::framework::gtk {

// Replaces Xlib's handler of a lost connection, for every display of the process, while the
// guard lives; the handler it replaced comes back after. Take it after GTK has opened its
// display (GTK sets its own handler then). One at a time.
class LostDisplayGuard {
 public:
  explicit LostDisplayGuard(std::function<void()> shutdown);
  ~LostDisplayGuard();
  LostDisplayGuard(const LostDisplayGuard&) = delete;
  LostDisplayGuard& operator=(const LostDisplayGuard&) = delete;

 private:
  int (*previous_)(_XDisplay*);
};

}  // namespace velloran::framework::gtk
