#pragma once
// Where the tray's icon files go: a folder only this user can write, in the session's runtime
// folder $XDG_RUNTIME_DIR/velloran when that folder is the user's own, else velloran/runtime in
// the user's state folder, else (no home at all) velloran-<uid> in the temporary folder. The
// single-instance lock has its own place (instance_folder.h), which the session's variables do not move.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/expected.h"

namespace velloran::shell::single_instance {

struct UserFolders {
  uid_t uid = 0;
  // XDG_RUNTIME_DIR when it is absolute and names a folder this user owns.
  std::optional<std::filesystem::path> runtime;
  // $XDG_STATE_HOME, or .local/state in the home folder ($HOME, else the user database).
  std::optional<std::filesystem::path> state;
  std::filesystem::path temp;
};

UserFolders user_folders();

std::filesystem::path choose_icon_folder(const UserFolders& folders);

// The chosen folder, made (0700) or found private to this user. One that cannot be made private
// is an error, not a cue to try another.
Expected<std::filesystem::path, std::string> make_icon_folder(const UserFolders& folders);

// The folder for this process's user.
Expected<std::filesystem::path, std::string> icon_folder();

}  // namespace velloran::shell::single_instance
