#pragma once
// Between X keycodes and the Windows virtual-key codes of our keyboard interface. A keycode
// is named by the keysym on its first level; keys whose keysym we do not know (a layout with
// other letters) are named by their position on a US keyboard.

#include <array>
#include <cstdint>
#include <vector>

struct _XDisplay;

namespace velloran::os::linux_os {

class X11KeyMap {
 public:
  // Reads the server's keyboard mapping.
  explicit X11KeyMap(_XDisplay* display);

  // 0 for a keycode no virtual key stands for.
  std::uint32_t vk_of(unsigned keycode) const;
  // Every keycode that reads as this virtual key; the generic Shift, Ctrl and Alt codes stand
  // for both sides.
  std::vector<unsigned> keycodes_of(std::uint32_t vk_code) const;
  // The keycode to press for a virtual key (a generic code presses the left key); 0 for none.
  unsigned keycode_to_send(std::uint32_t vk_code) const;

 private:
  std::array<std::uint32_t, 256> vk_by_keycode_{};
};

}  // namespace velloran::os::linux_os
