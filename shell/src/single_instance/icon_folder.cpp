#include "single_instance/instance_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velloran::shell::single_instance {
namespace {

namespace fs = std::filesystem;

std::string folder_error(const fs::path& path) { return path.string() + ": " + std::strerror(errno); }

// A folder of ours: created 0700, or already there as a real folder we own with no access for
// others.
Expected<void, std::string> own_private_folder(const fs::path& folder, uid_t uid) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(folder_error(folder));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folder_error(folder));
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
    return std::unexpected(folder.string() + " is not a private folder of this user");
  }
  return {};
}

std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !fs::path(value).is_absolute()) return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> own_runtime_folder(uid_t uid) {
  auto runtime = absolute_variable("XDG_RUNTIME_DIR");
  struct stat info {};
  // A runtime folder named for another user (a session changed with su) or one that is gone
  // is not this user's, now or at the next start.
  if (!runtime || ::stat(runtime->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
    return std::nullopt;
  return runtime;
}

std::optional<fs::path> state_folder(uid_t uid) {
  if (auto state = absolute_variable("XDG_STATE_HOME")) return state;
  auto home = absolute_variable("HOME");
  if (!home) {
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_dir && fs::path(entry->pw_dir).is_absolute())
      home = fs::path(entry->pw_dir);
  }
  if (!home) return std::nullopt;
  return *home / ".local" / "state";
}

}  // namespace

UserFolders user_folders() {
  UserFolders folders;
  folders.uid = ::getuid();
  folders.runtime = own_runtime_folder(folders.uid);
  folders.state = state_folder(folders.uid);
  std::error_code error;
  folders.temp = fs::temp_directory_path(error);
  if (error) folders.temp = "/tmp";
  return folders;
}

fs::path choose_single_instance_folder(const UserFolders& folders) {
  if (folders.runtime) return *folders.runtime / "velloran";
  // No one else can write in this user's home; a name in the temporary folder anyone can take.
  if (folders.state) return *folders.state / "velloran" / "runtime";
  return folders.temp / ("velloran-" + std::to_string(folders.uid));
}

Expected<fs::path, std::string> make_single_instance_folder(const UserFolders& folders) {
  fs::path folder = choose_single_instance_folder(folders);
  if (!folders.runtime && folders.state) {
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
  }
  if (auto owned = own_private_folder(folder, folders.uid); !owned) return forward_error(owned);
  return folder;
}

Expected<fs::path, std::string> single_instance_folder() { return make_single_instance_folder(user_folders()); }

}  // namespace velloran::shell::single_instance
