#pragma once

#include <string>
#include <string_view>

namespace velloran::support {

// Full Unicode lower-casing with the root locale: the Kelvin sign becomes k, the dotted capital
// I becomes i with a combining dot, independent of the user's locale. Nothing is trimmed.
std::string unicode_lower(std::string_view utf8);

}  // namespace velloran::support
