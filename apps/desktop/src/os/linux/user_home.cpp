#include "os/linux/user_home.h"

#include <unistd.h>

#include <cstdlib>

#include "os/linux/user_database.h"

namespace velloran::os::linux_os {

std::optional<std::filesystem::path> user_home() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
  return home_from_passwd(::getuid());
}

std::optional<std::filesystem::path> home_from_passwd(uid_t uid) {
  auto entry = user_entry(uid);
  if (!entry || !entry->home.is_absolute()) return std::nullopt;
  return entry->home;
}

}  // namespace velloran::os::linux_os
