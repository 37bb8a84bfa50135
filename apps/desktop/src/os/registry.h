#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace velloran::os {

enum class RegistryHive { CurrentUser };

using RegistryValue = std::variant<std::uint32_t, std::string>;

enum class RegistryError { NotFound, AccessDenied, WrongType, Other };

// Per-user settings store, addressed as key path and value name.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual std::expected<RegistryValue, RegistryError> read(RegistryHive hive, std::string_view key,
                                                           std::string_view name) const = 0;
};

// The theme key and value that say whether applications use the light theme (1) or not (0).
inline constexpr std::string_view kThemeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr std::string_view kLightThemeValue = "AppsUseLightTheme";

}  // namespace velloran::os
