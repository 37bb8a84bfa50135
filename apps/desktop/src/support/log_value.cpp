#include "support/log_value.h"

#include "support/utf8.h"

namespace velloran::support {

std::string_view log_value_head(std::string_view text) {
  // Every character takes at least one byte: a short text needs no walk.
  if (text.size() <= kLogValueMaxCharacters) return text;
  std::size_t offset = 0;
  for (std::size_t characters = 0; characters < kLogValueMaxCharacters && offset < text.size(); ++characters) {
    std::size_t at = offset;
    if (!decode_utf8(text, offset)) offset = at + 1;
  }
  return text.substr(0, offset);
}

}  // namespace velloran::support
