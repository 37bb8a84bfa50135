#include "os/linux/spawn.h"

#include <spawn.h>
#include <unistd.h>  // environ

namespace velloran::os::linux_os {

Expected<pid_t, int> spawn_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0)
    return std::unexpected(rc);
  return pid;
}

}  // namespace velloran::os::linux_os
