#include "os/linux/file_trust.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/io_error.h"

namespace velloran::os::linux_os {
namespace {

std::optional<std::string> owner_reason(const struct stat& info, std::string_view what) {
  if (info.st_uid == ::geteuid()) return std::nullopt;
  return fmt::format("the {} is owned by user id {}", what, info.st_uid);
}

bool writable_by_others(const struct stat& info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

std::string failure(const std::filesystem::path& path) {
  return fmt::format("{}: {}", path.string(), IoError::from_errno(errno).message());
}

}  // namespace

std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return failure(path);
  if (S_ISLNK(entry.st_mode)) {
    if (auto reason = owner_reason(entry, "link")) return reason;
  }
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return failure(path);
  if (auto reason = owner_reason(file, "file")) return reason;
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat holder {};
  if (::stat(folder.c_str(), &holder) != 0) return failure(folder);
  if (writable_by_others(holder)) return std::string("its folder is writable by other users");
  return std::nullopt;
}

std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder) {
  struct stat entry {};
  if (::lstat(folder.c_str(), &entry) != 0) return failure(folder);
  if (!S_ISDIR(entry.st_mode)) return std::string("it is not a folder");
  if (auto reason = owner_reason(entry, "folder")) return reason;
  if ((entry.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("it is writable by other users");
  return std::nullopt;
}

}  // namespace velloran::os::linux_os
