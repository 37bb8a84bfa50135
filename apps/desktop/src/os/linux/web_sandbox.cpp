#include "os/linux/web_sandbox.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "os/linux/process_runner.h"

namespace velloran::os::linux_os {
namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::error_code ec;
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / program, ec)) return true;
  return false;
}

}  // namespace

std::optional<std::string> web_sandbox_unavailable_reason() {
  for (const std::string program : {"bwrap", "xdg-dbus-proxy"})
    if (!on_path(program)) return program + " is not installed";
  // The namespaces WebKit asks for, around a program that does nothing.
  LinuxProcessRunner runner;
  auto status = runner.run("bwrap", {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--unshare-all",
                                     "--die-with-parent", "true"});
  if (!status) return "bwrap could not be started: " + status.error();
  if (*status != 0) return fmt::format("bwrap cannot make a sandbox here (exit status {})", *status);
  return std::nullopt;
}

}  // namespace velloran::os::linux_os
