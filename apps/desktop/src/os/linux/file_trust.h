#pragma once
// Whether a file found by searching or named may be used: one that another user owns or can
// write, or that lies in a folder another user owns or can write without the sticky bit, may have
// been planted or changed. Root's files (a system-wide install) are trusted only in a folder that
// nobody but root and the user can write. A group grants another user nothing when it is the
// user's private group: no other account has it as its primary group or is listed in it.

#include <filesystem>
#include <optional>
#include <string>

#include "os/file_trust.h"

namespace velloran::os::linux_os {

// Why the file cannot be trusted; none when it can.
std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path);

// The same for a folder: another user's, or writable by another user.
std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder);

// An entry (a link not followed) that belongs to another user, or to root in a folder other users
// can write; none when it is not there.
std::optional<std::string> other_users_entry_reason(const std::filesystem::path& path);

class LinuxFileTrust final : public FileTrust {
 public:
  std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path) const override {
    return linux_os::untrusted_file_reason(path);
  }
  std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder) const override {
    return linux_os::untrusted_folder_reason(folder);
  }
  std::optional<std::string> other_users_entry_reason(const std::filesystem::path& path) const override {
    return linux_os::other_users_entry_reason(path);
  }
};

}  // namespace velloran::os::linux_os
