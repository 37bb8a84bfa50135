#include "commands/hotkey_text.h"

#include <fmt/format.h>

#include "platform/windows/input_hooks_keys.h"
#include "settings/text_bounds.h"

namespace velloran::commands {

Expected<void, std::string> check_hotkey_text(std::string_view text) {
  // The settings' own rules first: the refusal below carries the text.
  if (auto fault = settings::hotkey_text_fault(text)) return std::unexpected(std::move(*fault));
  if (!platform::windows::parse_hotkey(text)) return std::unexpected(fmt::format("Invalid hotkey: {}", text));
  return {};
}

}  // namespace velloran::commands
