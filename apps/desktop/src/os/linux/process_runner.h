#pragma once

#include "os/process_runner.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

// posix_spawnp with the argument vector as given, then waitpid.
class LinuxProcessRunner final : public ProcessRunner {
 public:
  Expected<int, std::string> run(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace velloran::os::linux_os
