#pragma once

#include "os/environment.h"
#include "os/registry.h"
#include "support/expected.h"

#include <filesystem>
#include <memory>

namespace velloran::os::linux_os {

// Answers the values the system asks for from the desktop's own settings: the light-theme
// value from the GTK theme preference, and the Run key as the XDG autostart folder of the
// configuration home ($XDG_CONFIG_HOME, else ~/.config), resolved at every open.
class LinuxRegistry final : public Registry {
 public:
  LinuxRegistry(std::shared_ptr<Environment> environment, std::filesystem::path gtk_settings_file);
  Expected<RegistryValue, RegistryError> read(RegistryHive hive, std::string_view key,
                                                   std::string_view name) const override;
  Expected<std::unique_ptr<RegistryKey>, RegistryFailure> open_key(RegistryHive hive, std::string_view key,
                                                                        RegistryRights rights) override;

 private:
  std::shared_ptr<Environment> environment_;
  std::filesystem::path gtk_settings_file_;
};

// The GTK settings file the theme preference is read from: gtk-3.0/settings.ini in
// $XDG_CONFIG_HOME, else in ~/.config.
std::filesystem::path gtk_settings_file(const Environment& environment);

}  // namespace velloran::os::linux_os
