#pragma once
// The user's home folder: $HOME when it is an absolute path, else the home the password
// database gives this process's user, so a start without HOME (cron, a service, env -i) still
// finds the same folder as the desktop session.

#include <filesystem>
#include <optional>

namespace velloran::os::linux_os {

std::optional<std::filesystem::path> user_home();

}  // namespace velloran::os::linux_os
