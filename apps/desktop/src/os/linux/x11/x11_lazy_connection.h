#pragma once
// A connection opened on first use and then kept, for the small requests of one facility
// (key state, pointer, synthetic keys); calls from several threads take turns. What a facility
// learns once per connection may live beside it, read and written only during a turn.

#include <functional>
#include <mutex>
#include <string>

#include "os/linux/x11/x11_display.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class LazyConnection {
 public:
  explicit LazyConnection(std::string display_name) : display_name_(std::move(display_name)) {}

  // The error when the display cannot be opened.
  Expected<void, std::string> use(const std::function<void(_XDisplay*)>& work);

 private:
  std::string display_name_;
  std::mutex mutex_;
  DisplayPtr display_;
};

}  // namespace velloran::os::linux_os
