#pragma once

#include <filesystem>
#include <string>

#include "support/expected.h"

namespace velloran::os {

// Facts about the running process and the places the system gives it.
class ProcessInfo {
 public:
  virtual ~ProcessInfo() = default;
  virtual Expected<std::filesystem::path, std::string> current_exe() const = 0;
  virtual Expected<std::filesystem::path, std::string> current_dir() const = 0;
  virtual std::filesystem::path temp_dir() const = 0;
};

}  // namespace velloran::os
