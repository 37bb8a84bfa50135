#pragma once
// A make-style dependency file for the build tool: the generated source depends on every file
// read and every folder walked, so an added, removed or changed file reruns the generator.

#include <filesystem>
#include <string>
#include <vector>

namespace velloran::asset_table_gen {

std::string depfile_text(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs);

}  // namespace velloran::asset_table_gen
