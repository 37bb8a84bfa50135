#pragma once
// A connection opened on first use and then kept, for the small requests of one facility
// (key state, pointer, synthetic keys); calls from several threads take turns.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "os/linux/x11/x11_display.h"
#include "os/linux/x11/x11_keymap.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class LazyConnection {
 public:
  explicit LazyConnection(std::string display_name) : display_name_(std::move(display_name)) {}

  // The error when the display cannot be opened.
  Expected<void, std::string> use(const std::function<void(_XDisplay*, const X11KeyMap&)>& work);

 private:
  std::string display_name_;
  std::mutex mutex_;
  DisplayPtr display_;
  std::optional<X11KeyMap> keymap_;
};

}  // namespace velloran::os::linux_os
