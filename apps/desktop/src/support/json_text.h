#pragma once
// Pieces of JSON text that our own writers share (the settings file, page payloads, records).

#include <optional>
#include <string>
#include <string_view>

namespace velloran::support {

// A JSON string: backslash before quote and backslash, \b \t \n \f \r, \u00xx for the other
// control characters, everything else (solidus, DEL, non-ASCII) copied as it is.
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);

// Shortest decimal text that reads back as the same 32-bit value: "0.7", "28.0", "-0.0",
// plain notation from 1e-6 up to 1e13, exponent form ("1e-7", "1.5e20") outside it.
// Not-a-number and infinities have no form.
std::optional<std::string> format_f32(float value);

// format_f32, or "null" where JSON has no number for the value.
std::string json_f32(float value);

}  // namespace velloran::support
