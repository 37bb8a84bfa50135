#include "os/linux/registry.h"

#include <sstream>
#include <string>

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

}  // namespace

LinuxRegistry::LinuxRegistry(std::shared_ptr<Environment> environment, std::filesystem::path gtk_settings_file)
    : environment_(std::move(environment)), gtk_settings_file_(std::move(gtk_settings_file)) {}

std::expected<RegistryValue, RegistryError> LinuxRegistry::read(RegistryHive, std::string_view key,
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
