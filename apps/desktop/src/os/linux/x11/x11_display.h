#pragma once
// One connection to an X server, closed when its owner goes.

#include <memory>
#include <string>

#include "support/expected.h"

struct _XDisplay;

namespace velloran::os::linux_os {

struct DisplayCloser {
  void operator()(_XDisplay* display) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// The name as Xlib resolves it: the given one, else $DISPLAY.
std::string resolved_display_name(const std::string& name);

// Protocol errors (a key another client grabbed, a window that is gone) are answered, not
// fatal: Xlib's default handler would end the process.
Expected<DisplayPtr, std::string> open_display(const std::string& name);

// Catches the protocol errors of this thread's requests on one connection while it lives:
// Xlib reports them through its process-wide handler on the thread that reads the answers.
// Connections must come from open_display.
class ProtocolErrorTrap {
 public:
  explicit ProtocolErrorTrap(_XDisplay* display);
  ~ProtocolErrorTrap();
  ProtocolErrorTrap(const ProtocolErrorTrap&) = delete;
  ProtocolErrorTrap& operator=(const ProtocolErrorTrap&) = delete;

  // Waits for the answers to everything sent so far; whether any of them was an error.
  bool sync_failed();
  // Whether an error came, for the handler.
  static bool catch_error(_XDisplay* display);

 private:
  _XDisplay* display_;
  int errors_ = 0;
  ProtocolErrorTrap* outer_;
};

}  // namespace velloran::os::linux_os
