#include "os/linux/process_runner.h"

#include <sys/wait.h>

#include <cerrno>

#include "support/io_error.h"
#include "os/linux/spawn.h"

namespace velloran::os::linux_os {

Expected<int, std::string> LinuxProcessRunner::run(const std::string& program, const std::vector<std::string>& args) {
  auto pid = spawn_program(program, args);
  if (!pid) return std::unexpected(IoError::from_errno(pid.error()).message());
  int status = 0;
  while (waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno).message());
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace velloran::os::linux_os
