#include "cpp_literal.h"

#include <fmt/format.h>

namespace velloran::asset_table_gen {

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out.push_back(c);
    } else {
      out += fmt::format("\\{:03o}", byte);
    }
  }
  out += "\"";
  return out;
}

std::string cpp_byte_list(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 6);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += fmt::format("{}0x{:02x},", i % 16 == 0 ? "\n    " : "", static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

}  // namespace velloran::asset_table_gen
