#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "support/expected.h"

namespace velloran::os {

enum class RegistryHive { CurrentUser };

using RegistryValue = std::variant<std::uint32_t, std::string>;

enum class RegistryError { NotFound, AccessDenied, WrongType, Other };

// A failed key operation: what callers tell apart, and the system's own text with its code.
struct RegistryFailure {
  RegistryError kind;
  std::string text;
};

// What an open key handle may do.
enum class RegistryRights : unsigned { Query = 1, SetValue = 2 };
constexpr RegistryRights operator|(RegistryRights a, RegistryRights b) {
  return static_cast<RegistryRights>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool allows(RegistryRights granted, RegistryRights needed) {
  return (static_cast<unsigned>(granted) & static_cast<unsigned>(needed)) == static_cast<unsigned>(needed);
}

// The three string kinds, stored as UTF-16 code units as the system keeps them (a
// multi-string's separating and trailing NULs included).
enum class RegistryStringKind { String, ExpandString, MultiString };
struct RegistryString {
  RegistryStringKind kind = RegistryStringKind::String;
  std::u16string units;
};

// An open key; closed when the handle goes.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // A value of another kind fails with WrongType.
  virtual Expected<RegistryString, RegistryFailure> query_string(std::string_view name) const = 0;
  virtual Expected<std::uint32_t, RegistryFailure> query_number(std::string_view name) const = 0;
  virtual Expected<void, RegistryFailure> set_string(std::string_view name, std::u16string_view data) = 0;
  virtual Expected<void, RegistryFailure> delete_value(std::string_view name) = 0;
};

// Per-user settings store, addressed as key path and value name.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual Expected<RegistryValue, RegistryError> read(RegistryHive hive, std::string_view key,
                                                           std::string_view name) const = 0;
  // Opens an existing key; a missing key is NotFound, never created.
  virtual Expected<std::unique_ptr<RegistryKey>, RegistryFailure> open_key(RegistryHive hive,
                                                                                std::string_view key,
                                                                                RegistryRights rights) = 0;
};

// The theme key and value that say whether applications use the light theme (1) or not (0).
inline constexpr std::string_view kThemeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr std::string_view kLightThemeValue = "AppsUseLightTheme";

// The per-user key whose string values are the commands started at sign-in.
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace velloran::os
