#pragma once
// Key presses this program synthesizes (the paste keystroke, for one) and the characters it
// types into a control. Every key event sent here carries the program's own tag, so the
// program's keyboard hook can tell its own keystrokes from the user's and from other programs'
// and leave them alone.

#include <cstdint>
#include <string>
#include <string_view>

#include "os/desktop_windows.h"

#include "os/keyboard_hook.h"
#include "support/expected.h"

namespace velloran::os {

// "VELLORAN" in ASCII; put in the extra-information field of each injected event.
inline constexpr std::uint64_t kSelfInjectedTag = 0x56454C4C4F52414EULL;

inline bool is_self_injected(const KeyEvent& event) {
  return event.injected && event.extra_info == kSelfInjectedTag;
}

enum class KeyDirection { Down, Up };

inline constexpr std::uint32_t kCharMessage = 0x0102;

class SyntheticInput {
 public:
  virtual ~SyntheticInput() = default;
  // One key event into the session's input stream, tagged with kSelfInjectedTag.
  virtual Expected<void, std::string> send_key(std::uint32_t vk_code, KeyDirection direction) = 0;
  // One character message (WM_CHAR, repeat count 1) per UTF-16 unit, in order, to the target
  // control. A desktop that cannot address a window types them into the input focus.
  virtual Expected<void, std::string> send_characters(WindowId target, std::u16string_view units) = 0;
};

}  // namespace velloran::os
