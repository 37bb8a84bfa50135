#include "core/whisper/env_flags.h"

#include <string>

#include "support/utf8.h"

namespace velloran::core::whisper {

std::optional<bool> parse_env_flag(const os::Environment& environment, std::string_view name) {
  auto value = environment.get(name);
  if (!value || !support::is_valid_utf8(*value)) return std::nullopt;
  std::string word(support::trim_white_space(*value));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word == "1" || word == "yes" || word == "true";
}

bool env_flag_no_timestamps(const os::Environment& environment, bool setting) {
  return parse_env_flag(environment, kNoTimestampsVariable).value_or(setting);
}

bool env_flag_metal_flash_attn(const os::Environment& environment, bool setting) {
  return parse_env_flag(environment, kFlashAttnVariable).value_or(setting);
}

// Full Unicode lower-casing accepts exactly the same three words as the ASCII rule.
bool env_flag_enabled(const os::Environment& environment, std::string_view name) {
  return parse_env_flag(environment, name).value_or(false);
}

}  // namespace velloran::core::whisper
