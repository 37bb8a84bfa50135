#include "commands/hotkey/initialize_hotkeys.h"

#include "commands/hotkey/log_targets.h"
#include "support/expected.h"
#include "support/log.h"

namespace velloran::commands::hotkey {

shell::coordinator::CommandResult initialize_hotkeys(shell::coordinator::CoordinatorState& state) {
  log::info(kLogTarget, "Initializing Unified Hotkey System");
  auto hotkey = shell::coordinator::stored_hotkey(state);
  if (!hotkey) return forward_error(std::move(hotkey));
  if (!hotkey->empty())
    log::info(kLogTarget, "Initial hotkey '{}' -> Delegating to InputHookManager", support::log_value(*hotkey));
  return {};
}

}  // namespace velloran::commands::hotkey
