#pragma once
// Start at sign-in: one string value under the per-user Run key holding the running program's
// quoted path. The value is "Velloran"; an older release wrote "Marvolen", which is still
// recognised and removed. Every call opens the key afresh and closes it before returning.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "os/facilities.h"

namespace velloran::platform::windows {

inline constexpr std::string_view kAutostartValueName = "Velloran";
inline constexpr std::string_view kLegacyAutostartValueName = "Marvolen";

struct AutostartStatus {
  // The program the registered command names, when one could be taken from it.
  std::optional<std::filesystem::path> registered_path;
  bool enabled = false;
  bool path_matches_current_exe = false;
  // Found only under the legacy name.
  bool legacy = false;

  bool operator==(const AutostartStatus&) const = default;
};

AppResult<void> set_autostart(const os::Facilities& facilities, bool enable);
AppResult<AutostartStatus> read_autostart_status(const os::Facilities& facilities);
AppResult<bool> is_autostart_enabled(const os::Facilities& facilities);

// The value's text; nothing when it does not exist.
AppResult<std::optional<std::string>> read_autostart_registry_value(const os::RegistryKey& key, std::string_view name);
// True when a value was deleted, false when none existed.
AppResult<bool> delete_run_value(os::RegistryKey& key, std::string_view name);
AppResult<std::filesystem::path> current_exe_path(const os::ProcessInfo& process);

// The program path of a registered command: the text inside a leading double quote, or the
// whole trimmed text when it does not start with one. A command that is exactly the running
// program's quoted path names that program, even when the path holds a double quote itself.
std::optional<std::string> registered_program(std::string_view command, std::string_view current);
// Equal lengths, equal bytes with ASCII letters compared without regard to case.
bool same_program_path(std::string_view registered, std::string_view current);

}  // namespace velloran::platform::windows
