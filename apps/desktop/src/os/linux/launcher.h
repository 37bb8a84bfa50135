#pragma once

#include "os/launcher.h"
#include "os/linux/child_reaper.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

// posix_spawn with the argument vector as given; one reaper thread of its own collects the
// children whenever they end.
class LinuxLauncher final : public Launcher {
 public:
  Expected<void, std::string> spawn_detached(const std::string& program,
                                                  const std::vector<std::string>& args) override;
  Expected<std::optional<int>, std::string> start_watched(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::chrono::milliseconds watch) override;
  Expected<void, std::string> open_path(const std::filesystem::path& path) override;

 private:
  ChildReaper reaper_;
};

}  // namespace velloran::os::linux_os
