#include "os/linux/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "os/linux/xdg_autostart_key.h"
#include "support/io_error.h"
#include "support/whole_file.h"

namespace velloran::os::linux_os {

namespace {

bool ends_with_dark(std::string_view theme) {
  return theme.ends_with(":dark") || theme.ends_with("-dark") || theme.ends_with("-Dark");
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

RegistryFailure os_failure(int code) { return {RegistryError::Other, IoError::from_errno(code).message()}; }

// Only absolute places count, as the base-directory rules say; a relative one is ignored.
std::optional<std::filesystem::path> absolute_variable(const Environment& environment, std::string_view name) {
  auto value = environment.get(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

// A folder, or nothing yet (a fresh account has no configuration home); anything else fails.
Expected<void, RegistryFailure> folder_or_absent(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(os_failure(errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(os_failure(ENOTDIR));
  return {};
}

}  // namespace

Expected<std::unique_ptr<RegistryKey>, RegistryFailure> LinuxRegistry::open_key(RegistryHive, std::string_view key,
                                                                                     RegistryRights rights) {
  // Key paths are compared as the system compares them, without regard to case.
  if (!equals_ignoring_ascii_case(key, kRunKey))
    return std::unexpected(RegistryFailure{RegistryError::NotFound, IoError::from_errno(ENOENT).message()});
  auto config = absolute_variable(*environment_, "XDG_CONFIG_HOME");
  if (!config) {
    auto home = absolute_variable(*environment_, "HOME");
    if (!home) return std::unexpected(os_failure(ENOENT));
    config = *home / ".config";
  }
  auto folder = *config / "autostart";
  for (const auto& place : {*config, folder})
    if (auto usable = folder_or_absent(place); !usable) return forward_error(usable);
  return std::make_unique<XdgAutostartKey>(folder, rights);
}

std::filesystem::path gtk_settings_file(const Environment& environment) {
  std::filesystem::path config;
  if (auto xdg = environment.get("XDG_CONFIG_HOME"); xdg && !xdg->empty())
    config = *xdg;
  else if (auto home = environment.get("HOME"))
    config = std::filesystem::path(*home) / ".config";
  return config / "gtk-3.0" / "settings.ini";
}

LinuxRegistry::LinuxRegistry(std::shared_ptr<Environment> environment, std::filesystem::path gtk_settings_file)
    : environment_(std::move(environment)), gtk_settings_file_(std::move(gtk_settings_file)) {}

Expected<RegistryValue, RegistryError> LinuxRegistry::read(RegistryHive, std::string_view key,
                                                                std::string_view name) const {
  if (key != kThemeKey || name != kLightThemeValue) return std::unexpected(RegistryError::NotFound);
  if (auto theme = environment_->get("GTK_THEME")) return RegistryValue(std::uint32_t{ends_with_dark(*theme) ? 0u : 1u});
  // A desktop's settings file is a few lines; a pipe or a huge file there is not read.
  auto text = support::read_whole_text_file(gtk_settings_file_, 1024 * 1024, support::Links::Follow);
  if (!text) return std::unexpected(RegistryError::NotFound);
  std::istringstream in(*text);
  std::optional<std::uint32_t> light;
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto k = trim(std::string_view(line).substr(0, eq));
    auto v = trim(std::string_view(line).substr(eq + 1));
    if (k == "gtk-application-prefer-dark-theme") return RegistryValue(std::uint32_t{(v == "1" || v == "true") ? 0u : 1u});
    if (k == "gtk-theme-name") light = ends_with_dark(v) ? 0u : 1u;
  }
  if (light) return RegistryValue(*light);
  return std::unexpected(RegistryError::NotFound);
}

}  // namespace velloran::os::linux_os
