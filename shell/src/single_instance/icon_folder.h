#pragma once
// Where the single-instance lock and socket live. Every start of a user must find the same
// folder, so the choice rests on the user's environment alone, never on what exists at the
// moment: $XDG_RUNTIME_DIR/velloran when that runtime folder is the user's own, else
// velloran/runtime in the user's state folder, else (no home at all) velloran-<uid> in the
// temporary folder. A chosen folder that cannot be made private is an error, not a cue to try
// another: a later start would not look there.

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

std::filesystem::path choose_single_instance_folder(const UserFolders& folders);

// The chosen folder, made (0700) or found private to this user.
Expected<std::filesystem::path, std::string> make_single_instance_folder(const UserFolders& folders);

// The folder for this process's user.
Expected<std::filesystem::path, std::string> single_instance_folder();

}  // namespace velloran::shell::single_instance
