#include "single_instance/own_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace velloran::shell::single_instance {

namespace fs = std::filesystem;

Expected<fs::path, std::string> own_private_folder(const fs::path& folder, uid_t uid, bool make_parents) {
  if (make_parents) {
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(folder.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
    return std::unexpected(folder.string() + " is not a private folder of this user");
  }
  return folder;
}

}  // namespace velloran::shell::single_instance
