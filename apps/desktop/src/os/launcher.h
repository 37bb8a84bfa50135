#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::os {

// Starting other programs without waiting for them. Arguments go to the program as they are:
// no shell sees them.
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual Expected<void, std::string> spawn_detached(const std::string& program,
                                                          const std::vector<std::string>& args) = 0;
  // Opens a file or folder in the desktop's handler for it (the file manager for a folder).
  virtual Expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
};

}  // namespace velloran::os
