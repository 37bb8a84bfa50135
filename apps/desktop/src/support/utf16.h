#pragma once
// Between UTF-8 and the UTF-16 of the desktop's window texts and paths; both directions
// replace what is ill-formed (a bad UTF-8 sequence, an unpaired surrogate) by U+FFFD.

#include <string>
#include <string_view>

namespace velloran::support {

std::u16string utf8_to_utf16_lossy(std::string_view bytes);
std::string utf16_to_utf8_lossy(std::u16string_view units);

}  // namespace velloran::support
