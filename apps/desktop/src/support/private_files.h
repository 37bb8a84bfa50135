#pragma once
// The data folder holds dictated text, window titles and addresses: only its user may read it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"

namespace velloran::support {

// Everything this process creates from now on is for its user alone (folders 0700, files
// 0600), whatever umask it was started with. Programs it starts inherit the mask.
void restrict_new_files();

// Takes the group and other bits off the folder and everything below it (links are left
// alone); the number of entries changed.
Expected<std::size_t, std::string> tighten_private_tree(const std::filesystem::path& folder);

// The names a program keeps in a folder that may hold other things too.
struct OwnEntries {
  std::vector<std::string_view> files;
  // Files whose names begin so ("history.db" for its journal and the copies of a damaged one).
  std::vector<std::string_view> file_prefixes;
  // Folders that hold nothing but the program's files: tightened with all they hold.
  std::vector<std::string_view> folders;
};

// Calls visit with each entry of the folder that own names (whatever its kind) and, below the
// named folders that are real folders, with everything they hold (links are never followed).
Expected<void, std::string> for_each_own_entry(const std::filesystem::path& folder, const OwnEntries& own,
                                               const std::function<void(const std::filesystem::path&)>& visit);

// Tightens the folder itself only when it is the program's own, and of its entries only the
// ones named; anything else in it, and what links lead to, keeps its mode.
Expected<std::size_t, std::string> tighten_own_entries(const std::filesystem::path& folder, bool folder_is_own,
                                                            const OwnEntries& own);

}  // namespace velloran::support
