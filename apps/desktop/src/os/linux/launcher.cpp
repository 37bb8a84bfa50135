#include "os/linux/launcher.h"

#include <cstring>

#include "os/linux/spawn.h"
#include "support/io_error.h"

namespace velloran::os::linux_os {

Expected<void, std::string> LinuxLauncher::spawn_detached(const std::string& program,
                                                               const std::vector<std::string>& args) {
  auto pid = spawn_program(program, args);
  if (!pid) return std::unexpected(std::strerror(pid.error()));
  reaper_.adopt(*pid, std::chrono::milliseconds(0));
  return {};
}

Expected<std::optional<int>, std::string> LinuxLauncher::start_watched(const std::string& program,
                                                                       const std::vector<std::string>& args,
                                                                       std::chrono::milliseconds watch) {
  auto pid = spawn_program(program, args);
  if (!pid) return std::unexpected(IoError::from_errno(pid.error()).message());
  return reaper_.adopt(*pid, watch);
}

Expected<void, std::string> LinuxLauncher::open_path(const std::filesystem::path& path) {
  return spawn_detached("xdg-open", {path.string()});
}

}  // namespace velloran::os::linux_os
