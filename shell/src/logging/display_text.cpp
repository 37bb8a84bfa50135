#include "logging/display_text.h"

#include "errors.h"
#include "support/utf8.h"

namespace velloran::logging {

namespace {

// Length of the ill-formed sequence at offset: the lead byte plus the continuation bytes that
// could still have belonged to a well-formed character, so one U+FFFD stands for it.
std::size_t ill_formed_length(std::string_view text, std::size_t offset) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(offset);
  int continuation;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t length = 1;
  for (int i = 0; i < continuation && offset + length < text.size(); ++i) {
    unsigned char b = byte(offset + length);
    if (b < low || b > high) break;
    low = 0x80, high = 0xBF;
    ++length;
  }
  return length;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    std::size_t start = offset;
    if (support::decode_utf8(bytes, offset)) {
      out.append(bytes.substr(start, offset - start));
    } else {
      support::append_utf8(out, U'\uFFFD');
      offset = start + ill_formed_length(bytes, start);
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string os_error_text(const std::error_code& error) { return IoError::from_error_code(error).message(); }

std::string os_error_text(int errno_value) { return IoError::from_errno(errno_value).message(); }

}  // namespace velloran::logging
