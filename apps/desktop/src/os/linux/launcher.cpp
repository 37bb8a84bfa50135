#include "os/linux/launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace velloran::os::linux_os {

std::expected<void, std::string> LinuxLauncher::spawn_detached(const std::string& program,
                                                               const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(std::strerror(rc));
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::expected<void, std::string> LinuxLauncher::open_path(const std::filesystem::path& path) {
  return spawn_detached("xdg-open", {path.string()});
}

}  // namespace velloran::os::linux_os
