#pragma once
// A folder made private to this process's user, or found so.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/expected.h"

namespace velloran::shell::single_instance {

// Created 0700, or already there as a real folder the user owns with no access for others; the
// folders above it made first when asked (in a folder of the user's own only).
Expected<std::filesystem::path, std::string> own_private_folder(const std::filesystem::path& folder, uid_t uid,
                                                                bool make_parents = false);

}  // namespace velloran::shell::single_instance
