#pragma once
// A connection opened on first use and then kept, for the small requests of one facility
// (key state, pointer, synthetic keys); calls from several threads take turns. Its key map
// follows the server's keyboard map: each use first reads the change notices that came.

#include <cstdint>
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

  // Changes whenever this connection learned of a new keyboard map, so what a facility derived
  // from the map can be kept until then. Read it inside use().
  std::uint64_t keyboard_map_generation() const { return generation_; }

 private:
  std::string display_name_;
  std::mutex mutex_;
  DisplayPtr display_;
  std::optional<X11KeyMap> keymap_;
  std::uint64_t generation_ = 0;
  int xkb_event_base_ = -1;
};

}  // namespace velloran::os::linux_os
