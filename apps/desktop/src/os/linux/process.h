#pragma once

#include "os/environment.h"
#include "os/process_info.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

// The process environment; APPDATA, when unset, answers the user's data folder
// ($XDG_DATA_HOME, else .local/share in the user's home: $HOME, else the password database's).
class LinuxEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

class LinuxProcessInfo final : public ProcessInfo {
 public:
  Expected<std::filesystem::path, std::string> current_exe() const override;
  Expected<std::filesystem::path, std::string> current_dir() const override;
  std::filesystem::path temp_dir() const override;
};

}  // namespace velloran::os::linux_os
