#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velloran::os {

// Facts about the running process and the places the system gives it.
class ProcessInfo {
 public:
  virtual ~ProcessInfo() = default;
  virtual std::expected<std::filesystem::path, std::string> current_exe() const = 0;
  virtual std::expected<std::filesystem::path, std::string> current_dir() const = 0;
  virtual std::filesystem::path temp_dir() const = 0;
};

}  // namespace velloran::os
