#include "os/linux/file_trust.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/linux/user_database.h"
#include "support/io_error.h"

namespace velloran::os::linux_os {
namespace {

constexpr uid_t kRoot = 0;

bool owned_by_user_or_root(const struct stat& info) { return info.st_uid == kRoot || info.st_uid == ::geteuid(); }

// Write access through the group or for everyone, by someone who is neither root nor the user:
// a group write bit counts only when another account can be in the group.
bool others_granted_write(const struct stat& info) {
  if ((info.st_mode & S_IWOTH) != 0) return true;
  return (info.st_mode & S_IWGRP) != 0 && !group_is_users_alone(info.st_gid, ::geteuid());
}

// Another user can change the folder's entries: its owner, or one it grants write access
// (a sticky bit keeps those from the user's own entries, but not from root's).
std::optional<std::string> folder_open_to_others(const struct stat& folder, bool entry_is_users) {
  if (!owned_by_user_or_root(folder)) return fmt::format("its folder is owned by user id {}", folder.st_uid);
  if (others_granted_write(folder) && !(entry_is_users && (folder.st_mode & S_ISVTX) != 0))
    return std::string("its folder is writable by other users");
  return std::nullopt;
}

std::string failure(const std::filesystem::path& path) {
  return fmt::format("{}: {}", path.string(), IoError::from_errno(errno).message());
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The user's own entries are trusted; so are root's, as a system-wide install puts them, where
// no other user can put an entry of that name.
std::optional<std::string> owner_reason(const struct stat& info, const std::filesystem::path& path,
                                        std::string_view what) {
  if (info.st_uid == ::geteuid()) return std::nullopt;
  if (info.st_uid == kRoot) {
    struct stat holder {};
    const auto folder = folder_of(path);
    if (::stat(folder.c_str(), &holder) != 0) return failure(folder);
    if (!folder_open_to_others(holder, false)) return std::nullopt;
    return fmt::format("the {} is owned by user id 0 and lies in a folder other users can write", what);
  }
  return fmt::format("the {} is owned by user id {}", what, info.st_uid);
}

}  // namespace

std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return failure(path);
  if (S_ISLNK(entry.st_mode)) {
    if (auto reason = owner_reason(entry, path, "link")) return reason;
  }
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return failure(path);
  // Root's file is judged by the folder that really holds it, not by a link's.
  std::error_code error;
  const auto real = S_ISLNK(entry.st_mode) ? std::filesystem::canonical(path, error) : path;
  if (error) return fmt::format("{}: {}", path.string(), error.message());
  if (auto reason = owner_reason(file, real, "file")) return reason;
  if (others_granted_write(file)) return std::string("the file is writable by other users");
  const auto folder = folder_of(path);
  struct stat holder {};
  if (::stat(folder.c_str(), &holder) != 0) return failure(folder);
  return folder_open_to_others(holder, entry.st_uid == ::geteuid());
}

std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder) {
  struct stat entry {};
  if (::lstat(folder.c_str(), &entry) != 0) return failure(folder);
  if (!S_ISDIR(entry.st_mode)) return std::string("it is not a folder");
  if (entry.st_uid != ::geteuid()) return fmt::format("the folder is owned by user id {}", entry.st_uid);
  if (others_granted_write(entry)) return std::string("it is writable by other users");
  return std::nullopt;
}

std::optional<std::string> other_users_entry_reason(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return errno == ENOENT ? std::nullopt : std::optional(failure(path));
  return owner_reason(entry, path, S_ISDIR(entry.st_mode) ? "folder" : "file");
}

}  // namespace velloran::os::linux_os
