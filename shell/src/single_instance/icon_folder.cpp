#include "single_instance/icon_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "os/linux/user_home.h"
#include "single_instance/own_folders.h"

namespace velloran::shell::single_instance {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !fs::path(value).is_absolute()) return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> own_runtime_folder(uid_t uid) {
  auto runtime = absolute_variable("XDG_RUNTIME_DIR");
  struct stat info {};
  // A runtime folder named for another user (a session changed with su) or one that is gone
  // is not this user's.
  if (!runtime || ::stat(runtime->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
    return std::nullopt;
  return runtime;
}

std::optional<fs::path> state_folder() {
  if (auto state = absolute_variable("XDG_STATE_HOME")) return state;
  auto home = os::linux_os::user_home();
  if (!home) return std::nullopt;
  return *home / ".local" / "state";
}

}  // namespace

UserFolders user_folders() {
  UserFolders folders;
  folders.uid = ::getuid();
  folders.runtime = own_runtime_folder(folders.uid);
  folders.state = state_folder();
  std::error_code error;
  folders.temp = fs::temp_directory_path(error);
  if (error) folders.temp = "/tmp";
  return folders;
}

fs::path choose_icon_folder(const UserFolders& folders) {
  if (folders.runtime) return *folders.runtime / "velloran";
  // No one else can write in this user's home; a name in the temporary folder anyone can take.
  if (folders.state) return *folders.state / "velloran" / "runtime";
  return folders.temp / ("velloran-" + std::to_string(folders.uid));
}

Expected<fs::path, std::string> make_icon_folder(const UserFolders& folders) {
  return own_private_folder(choose_icon_folder(folders), folders.uid, !folders.runtime && folders.state);
}

Expected<fs::path, std::string> icon_folder() { return make_icon_folder(user_folders()); }

}  // namespace velloran::shell::single_instance
