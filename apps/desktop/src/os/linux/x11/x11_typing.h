#pragma once
// Typing a text through XTest into whatever has the input focus. Each character is pressed on
// the key and level the keyboard map gives it, with our own Shift and Level3; a character the
// layout lacks goes on a spare keycode for the time of the typing. Modifiers the user holds
// are released around the typing and pressed again after it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "os/linux/x11/x11_injection_ledger.h"
#include "support/expected.h"

struct _XDisplay;

namespace velloran::os::linux_os {

// Where each character of the keyboard map is, read from the server in one go. Fetching and
// indexing the map is most of the cost of a short text, so a connection keeps it until the
// server says the map changed.
class TypingLayout {
 public:
  explicit TypingLayout(_XDisplay* display);

  struct KeyPlace {
    unsigned keycode;
    bool shift;
    bool level3;
  };

  bool has_xtest() const { return has_xtest_; }
  const KeyPlace* place_of(unsigned long keysym) const;
  const std::vector<unsigned>& spare_keycodes() const { return spare_; }
  // The keys of the modifier map, each once, Lock left out (a state, not a held key).
  const std::vector<unsigned>& modifier_keycodes() const { return modifiers_; }
  unsigned shift_keycode() const { return shift_; }
  unsigned level3_keycode() const { return level3_; }
  int keysyms_per_keycode() const { return per_keycode_; }

 private:
  bool has_xtest_ = false;
  int per_keycode_ = 0;
  std::map<unsigned long, KeyPlace> places_;
  std::vector<unsigned> spare_;
  std::vector<unsigned> modifiers_;
  unsigned shift_ = 0, level3_ = 0;
};

// The layout must come from this connection, read since its last keyboard-map change.
Expected<void, std::string> type_text(_XDisplay* display, const TypingLayout& layout, InjectionLedger& ledger,
                                      std::u32string_view text);

}  // namespace velloran::os::linux_os
