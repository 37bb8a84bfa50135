#pragma once

#include "os/launcher.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

// posix_spawn with the argument vector as given; a detached thread reaps the child.
class LinuxLauncher final : public Launcher {
 public:
  Expected<void, std::string> spawn_detached(const std::string& program,
                                                  const std::vector<std::string>& args) override;
  Expected<void, std::string> open_path(const std::filesystem::path& path) override;
};

}  // namespace velloran::os::linux_os
