// Any bytes through the redaction: it must never crash, and valid text must stay valid text
// (no cut inside a character).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logging/redaction.h"
#include "support/utf8.h"

using velloran::support::is_valid_utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view line = input.substr(0, input.find('\n'));
  auto redacted = velloran::logging::redact_log_line(line);
  if (is_valid_utf8(line) && !is_valid_utf8(redacted)) __builtin_trap();
  auto text = velloran::logging::redact_log_text(input);
  if (is_valid_utf8(input) && !is_valid_utf8(text)) __builtin_trap();
  return 0;
}
