#include "os/linux/process.h"

#include <cstdlib>
#include <system_error>

#include "os/linux/user_home.h"

namespace velloran::os::linux_os {

namespace {

std::optional<std::string> read_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Where Windows names the per-user data folder with APPDATA, this desktop has the XDG data home.
std::optional<std::string> user_data_home() {
  if (auto xdg = read_variable("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return xdg;
  if (auto home = user_home()) return (*home / ".local" / "share").string();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LinuxEnvironment::get(std::string_view name) const {
  auto value = read_variable(name);
  if (!value && name == "APPDATA") return user_data_home();
  return value;
}

Expected<std::filesystem::path, std::string> LinuxProcessInfo::current_exe() const {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return path;
}

Expected<std::filesystem::path, std::string> LinuxProcessInfo::current_dir() const {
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
