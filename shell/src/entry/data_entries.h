#pragma once
// What the program keeps in its data folder, and whether the folder is the user's to use: a
// folder, or an entry the program opens in it, that another user owns could hand the user's
// dictations and settings to that user.

#include <filesystem>
#include <optional>
#include <string>

#include "os/file_trust.h"
#include "support/private_files.h"

namespace velloran::shell::entry {

// The names the program keeps in its data folder; nothing else there is its own.
const support::OwnEntries& own_data_entries();

// Why the folder must not be used: it, or one of its own entries (what its folders hold
// included), may be another user's. None when each is the user's or is not there.
std::optional<std::string> other_users_data_entry(const std::filesystem::path& folder, const os::FileTrust& trust);

}  // namespace velloran::shell::entry
