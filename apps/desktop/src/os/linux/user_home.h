#pragma once
// The user's home folder: $HOME when it is an absolute path, else the home the password
// database gives this process's user, so a start without HOME (cron, a service, env -i) still
// finds the same folder as the desktop session.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace velloran::os::linux_os {

std::optional<std::filesystem::path> user_home();

// The home the password database gives the user, whatever HOME says, when it is absolute.
std::optional<std::filesystem::path> home_from_passwd(uid_t uid);

}  // namespace velloran::os::linux_os
