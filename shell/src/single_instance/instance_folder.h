#pragma once
// Where the single-instance lock and socket live. Every start of a user must find the same folder
// however it was started (the desktop session, su -, ssh -X, cron, sudo -E), so no variable of the
// session chooses it, only the user's identity: velloran in the runtime folder the login manager
// keeps for the uid (/run/user/<uid>) while the user has a session, else velloran/runtime in the
// state folder of the home the password database names, else (no home) velloran-<uid> in /tmp.
// A start that names its data folder (MARVOLEN_APP_DATA_DIR) is the one copy of that folder: its
// lock is in the folder's `instance` folder. A chosen folder that cannot be made private is an
// error, not a cue to try another: a later start would not look there.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::shell::single_instance {

inline constexpr std::string_view kInstanceFolderName = "instance";

struct InstancePlaces {
  uid_t uid = 0;
  // The data folder the start names, made absolute.
  std::optional<std::filesystem::path> data;
  // /run/user/<uid> when it is a folder this user owns.
  std::optional<std::filesystem::path> runtime;
  // The password database's home, when it is a folder.
  std::optional<std::filesystem::path> home;
  std::filesystem::path temp = "/tmp";
};

InstancePlaces instance_places();

std::filesystem::path choose_single_instance_folder(const InstancePlaces& places);

// The chosen folder, made (0700) or found private to this user.
Expected<std::filesystem::path, std::string> make_single_instance_folder(const InstancePlaces& places);

// The folder for this process's user.
Expected<std::filesystem::path, std::string> single_instance_folder();

}  // namespace velloran::shell::single_instance
