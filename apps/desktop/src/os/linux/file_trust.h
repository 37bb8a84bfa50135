#pragma once
// Whether a file found by searching may be used: a file that another user owns, or that lies in
// a folder others can write without the sticky bit, may have been planted there. Root's files
// (a system-wide install) are trusted only in a folder that nobody but root and the user can write.

#include <filesystem>
#include <optional>
#include <string>

#include "os/file_trust.h"

namespace velloran::os::linux_os {

// Why the file cannot be trusted; none when it can.
std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path);

// The same for a folder: another user's, or writable by others without the sticky bit.
std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder);

class LinuxFileTrust final : public FileTrust {
 public:
  std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path) const override {
    return linux_os::untrusted_file_reason(path);
  }
  std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder) const override {
    return linux_os::untrusted_folder_reason(folder);
  }
};

}  // namespace velloran::os::linux_os
