#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::os {

// Starting other programs without waiting for their lifetime. Arguments go to the program as
// they are: no shell sees them.
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual Expected<void, std::string> spawn_detached(const std::string& program,
                                                          const std::vector<std::string>& args) = 0;
  // Starts the program and watches it for at most `watch`: its exit code (128 + the signal
  // number when a signal ended it) when it ended by then, nothing when it still runs. A program
  // that cannot be started gives the system's error text.
  virtual Expected<std::optional<int>, std::string> start_watched(const std::string& program,
                                                                  const std::vector<std::string>& args,
                                                                  std::chrono::milliseconds watch) = 0;
  // Opens a file or folder in the desktop's handler for it (the file manager for a folder).
  virtual Expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
};

}  // namespace velloran::os
