#include "os/linux/process.h"

#include <cstdlib>
#include <system_error>

namespace velloran::os::linux_os {

std::optional<std::string> LinuxEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::expected<std::filesystem::path, std::string> LinuxProcessInfo::current_exe() const {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return path;
}

std::expected<std::filesystem::path, std::string> LinuxProcessInfo::current_dir() const {
  std::error_code ec;
  auto path = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(ec.message());
  return path;
}

std::filesystem::path LinuxProcessInfo::temp_dir() const {
  std::error_code ec;
  auto path = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : path;
}

}  // namespace velloran::os::linux_os
