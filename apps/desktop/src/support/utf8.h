#pragma once
// UTF-8 text helpers. Unicode properties come from ICU, never from the C locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::support {

bool is_valid_utf8(std::string_view text);

// Decodes the scalar value at offset, advancing it; nullopt on a malformed sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& offset);
void append_utf8(std::string& out, char32_t code_point);

// The text with every ill-formed sequence (its maximal subpart) replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Number of Unicode scalar values; a malformed byte counts as one.
std::size_t count_scalar_values(std::string_view text);

bool is_white_space(char32_t code_point);
// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);

// Text as a quoted literal for diagnostics: double quotes, backslash escapes for the quote,
// the backslash and control characters.
std::string quoted_literal(std::string_view text);

}  // namespace velloran::support
