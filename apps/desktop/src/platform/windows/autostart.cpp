#include "platform/windows/autostart.h"

#include "support/log.h"
#include "support/utf16.h"
#include "support/utf8.h"

namespace velloran::platform::windows {

namespace {

constexpr std::string_view kTarget = "marvolen::platform::windows::autostart";

AppResult<std::unique_ptr<os::RegistryKey>> open_run_key(os::Registry& registry, os::RegistryRights rights) {
  auto key = registry.open_key(os::RegistryHive::CurrentUser, os::kRunKey, rights);
  if (!key) return std::unexpected(AppError::platform(fmt::format("Failed to open Run registry key: {}", key.error().text)));
  return std::move(*key);
}

std::string path_text(const std::filesystem::path& path) { return support::lossy_utf8(path.native()); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

AppResult<void> enable(os::RegistryKey& key, const os::ProcessInfo& process) {
  auto exe = current_exe_path(process);
  if (!exe) return forward_error(exe);
  const std::string data = "\"" + path_text(*exe) + "\"";
  if (auto set = key.set_string(kAutostartValueName, support::utf8_to_utf16_lossy(data)); !set)
    return std::unexpected(AppError::platform(fmt::format("Failed to set registry value: {}", set.error().text)));
  auto legacy = delete_run_value(key, kLegacyAutostartValueName);
  if (!legacy)
    log::warn(kTarget, "[AUTOSTART] Could not clean legacy autostart value '{}': {}", kLegacyAutostartValueName,
              legacy.error().message());
  else if (*legacy)
    log::info(kTarget, "[AUTOSTART] Removed legacy autostart registry value: {}", kLegacyAutostartValueName);
  log::info(kTarget, "[AUTOSTART] Enabled auto-start under '{}': {}", kAutostartValueName, data);
  return {};
}

AppResult<void> disable(os::RegistryKey& key) {
  auto current = delete_run_value(key, kAutostartValueName);
  if (!current) return forward_error(current);
  auto legacy = delete_run_value(key, kLegacyAutostartValueName);
  if (!legacy) return forward_error(legacy);
  if (*current || *legacy)
    log::info(kTarget, "[AUTOSTART] Disabled auto-start");
  else
    log::info(kTarget, "[AUTOSTART] Auto-start was already disabled");
  return {};
}

}  // namespace

AppResult<void> set_autostart(const os::Facilities& facilities, bool enable_autostart) {
  auto key = open_run_key(*facilities.registry, os::RegistryRights::Query | os::RegistryRights::SetValue);
  if (!key) return forward_error(key);
  return enable_autostart ? enable(**key, *facilities.process) : disable(**key);
}

AppResult<AutostartStatus> read_autostart_status(const os::Facilities& facilities) {
  auto key = open_run_key(*facilities.registry, os::RegistryRights::Query);
  if (!key) return forward_error(key);
  auto exe = current_exe_path(*facilities.process);
  if (!exe) return forward_error(exe);

  AutostartStatus status;
  auto command = read_autostart_registry_value(**key, kAutostartValueName);
  if (!command) return forward_error(command);
  if (!*command) {
    command = read_autostart_registry_value(**key, kLegacyAutostartValueName);
    if (!command) return forward_error(command);
    if (!*command) return status;
    log::info(kTarget, "[AUTOSTART] Legacy autostart registry value detected: {}", kLegacyAutostartValueName);
    status.legacy = true;
  }
  status.enabled = true;
  const std::string current = path_text(*exe);
  if (auto program = registered_program(**command, current)) {
    status.path_matches_current_exe = same_program_path(*program, current);
    status.registered_path = std::filesystem::path(*program);
  }
  return status;
}

AppResult<bool> is_autostart_enabled(const os::Facilities& facilities) {
  auto status = read_autostart_status(facilities);
  if (!status) return forward_error(status);
  return status->enabled;
}

AppResult<std::optional<std::string>> read_autostart_registry_value(const os::RegistryKey& key, std::string_view name) {
  auto value = key.query_string(name);
  if (!value) {
    if (value.error().kind == os::RegistryError::NotFound) return std::optional<std::string>();
    return std::unexpected(AppError::platform(
        fmt::format("Failed to query autostart registry value '{}': {}", name, value.error().text)));
  }
  std::u16string_view units = value->units;
  while (!units.empty() && units.back() == u'\0') units.remove_suffix(1);
  return std::optional<std::string>(support::utf16_to_utf8_lossy(units));
}

AppResult<bool> delete_run_value(os::RegistryKey& key, std::string_view name) {
  auto deleted = key.delete_value(name);
  if (deleted) return true;
  if (deleted.error().kind == os::RegistryError::NotFound) return false;
  return std::unexpected(
      AppError::platform(fmt::format("Failed to delete autostart registry value '{}': {}", name, deleted.error().text)));
}

AppResult<std::filesystem::path> current_exe_path(const os::ProcessInfo& process) {
  auto exe = process.current_exe();
  if (!exe) return std::unexpected(AppError::platform(fmt::format("Failed to get executable path: {}", exe.error())));
  return *exe;
}

std::optional<std::string> registered_program(std::string_view command, std::string_view current) {
  auto text = support::trim_white_space(command);
  if (text.empty()) return std::nullopt;
  if (!text.starts_with('"')) return std::string(text);
  text.remove_prefix(1);
  if (current.find('"') != std::string_view::npos && text.ends_with('"') &&
      same_program_path(text.substr(0, text.size() - 1), current))
    return std::string(text.substr(0, text.size() - 1));
  auto path = text.substr(0, text.find('"'));
  if (support::trim_white_space(path).empty()) return std::nullopt;
  return std::string(path);
}

bool same_program_path(std::string_view registered, std::string_view current) {
  if (registered.size() != current.size()) return false;
  for (std::size_t i = 0; i < registered.size(); ++i)
    if (ascii_lower(registered[i]) != ascii_lower(current[i])) return false;
  return true;
}

}  // namespace velloran::platform::windows
