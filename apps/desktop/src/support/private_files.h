#pragma once
// The data folder holds dictated text, window titles and addresses: only its user may read it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace velloran::support {

// Everything this process creates from now on is for its user alone (folders 0700, files
// 0600), whatever umask it was started with. Programs it starts inherit the mask.
void restrict_new_files();

// Takes the group and other bits off the folder and everything below it (links are left
// alone); the number of entries changed.
std::expected<std::size_t, std::string> tighten_private_tree(const std::filesystem::path& folder);

}  // namespace velloran::support
