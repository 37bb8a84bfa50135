#pragma once
// Output of the build tools: written beside the target and renamed over it, so an interrupted
// run leaves no half file that the next build would take as up to date.

#include <filesystem>
#include <string_view>

namespace velloran::asset_table_gen {

// False after writing why to standard error, prefixed with the tool's name.
bool replace_file(std::string_view tool, const std::filesystem::path& path, std::string_view text);

}  // namespace velloran::asset_table_gen
