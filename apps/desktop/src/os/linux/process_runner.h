#pragma once

#include "os/process_runner.h"

namespace velloran::os::linux_os {

// posix_spawnp with the argument vector as given, then waitpid.
class LinuxProcessRunner final : public ProcessRunner {
 public:
  std::expected<int, std::string> run(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace velloran::os::linux_os
