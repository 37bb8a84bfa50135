#pragma once
// Text and bytes written into generated C++ source, safe whatever a file name holds.

#include <string>
#include <string_view>

namespace velloran::asset_table_gen {

// A string literal with every byte outside printable ASCII, quotes, backslashes and '?'
// (trigraphs) written as a three-digit octal escape, which never runs into the next character.
std::string cpp_string_literal(std::string_view text);

// The bytes as the body of an unsigned char array initializer, sixteen to a line.
std::string cpp_byte_list(std::string_view bytes);

}  // namespace velloran::asset_table_gen
