#include "support/utf16.h"

#include "support/utf8.h"

namespace velloran::support {

std::u16string utf8_to_utf16_lossy(std::string_view bytes) {
  // Repaired first, so every sequence below decodes.
  const std::string text = lossy_utf8(bytes);
  std::u16string units;
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t before = offset;
    auto decoded = decode_utf8(text, offset);
    if (!decoded && offset == before) ++offset;
    char32_t code_point = decoded.value_or(U'\uFFFD');
    if (code_point >= 0x10000) {
      char32_t v = code_point - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code_point));
    }
  }
  return units;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace velloran::support
