#include "os/linux/launcher.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "os/linux/spawn.h"

namespace velloran::os::linux_os {

Expected<void, std::string> LinuxLauncher::spawn_detached(const std::string& program,
                                                               const std::vector<std::string>& args) {
  auto pid = spawn_program(program, args);
  if (!pid) return std::unexpected(std::strerror(pid.error()));
  std::thread([pid = *pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Expected<void, std::string> LinuxLauncher::open_path(const std::filesystem::path& path) {
  return spawn_detached("xdg-open", {path.string()});
}

}  // namespace velloran::os::linux_os
