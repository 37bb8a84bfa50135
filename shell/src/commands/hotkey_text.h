#pragma once
// The hotkey a page sends, checked before it is stored: the hook reads it at the next start,
// so a text it cannot parse would leave the user without a hotkey.

#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::commands {

// Not blank, within its bound, and a key, a modifier or a combination under the hook's rules;
// the refusal names the hotkey and why ("Invalid hotkey: {}").
Expected<void, std::string> check_hotkey_text(std::string_view text);

}  // namespace velloran::commands
