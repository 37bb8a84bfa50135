#pragma once
// Typing a text through XTest into whatever has the input focus. Each character is pressed on
// the key and level the keyboard map gives it, with our own Shift and Level3; a character the
// layout lacks goes on a spare keycode for the time of the typing, which then waits for the
// focused program to read those keys (a ping's answer, or a second) before the map changes
// back. Modifiers the user holds are released around the typing and pressed again after it, and
// Caps Lock is off meanwhile.

#include <string>
#include <string_view>

#include "os/linux/x11/x11_injection_ledger.h"
#include "support/expected.h"

struct _XDisplay;

namespace velloran::os::linux_os {

// The display must have XTest.
Expected<void, std::string> type_text(_XDisplay* display, InjectionLedger& ledger, std::u32string_view text);

}  // namespace velloran::os::linux_os
