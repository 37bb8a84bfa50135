#pragma once
// One connection to an X server, closed when its owner goes.

#include <memory>
#include <expected>
#include <string>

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
std::expected<DisplayPtr, std::string> open_display(const std::string& name);

}  // namespace velloran::os::linux_os
