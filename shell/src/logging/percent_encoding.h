#pragma once

#include <string>
#include <string_view>

namespace velloran::logging {

// Byte by byte: letters, digits and "-._~" stay, a line feed is "%0A", a carriage return is
// dropped, a space is "%20" (never "+"), every other byte is "%XX" in upper-case hexadecimal.
std::string percent_encode(std::string_view text);

}  // namespace velloran::logging
