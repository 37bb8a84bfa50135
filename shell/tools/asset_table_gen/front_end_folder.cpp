#include "front_end_folder.h"

#include <fmt/format.h>
#include <fmt/std.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velloran::asset_table_gen {
namespace {

Expected<std::string, std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(fmt::format("cannot open {}", path));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::unexpected(fmt::format("cannot read {}", path));
  }
  return bytes;
}

std::string key_of(const std::filesystem::path& relative) { return "/" + relative.generic_string(); }

}  // namespace

Expected<FrontEndFolder, std::string> read_front_end_folder(const std::filesystem::path& root) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, error))) {
    return std::unexpected(fmt::format("front-end folder {} is not a folder", root));
  }
  FrontEndFolder folder;
  folder.folders.push_back(root);
  std::filesystem::recursive_directory_iterator walk(root, error);
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    const auto& entry = *walk;
    const auto status = entry.symlink_status(error);
    if (error) {
      break;
    }
    if (std::filesystem::is_directory(status)) {
      folder.folders.push_back(entry.path());
      continue;
    }
    if (!std::filesystem::is_regular_file(status)) {
      return std::unexpected(fmt::format("{} is not a regular file", entry.path()));
    }
    auto bytes = read_bytes(entry.path());
    if (!bytes) {
      return forward_error(bytes);
    }
    folder.files.push_back({key_of(entry.path().lexically_relative(root)), std::move(*bytes), entry.path()});
  }
  if (error) {
    return std::unexpected(fmt::format("cannot read the front-end folder {}: {}", root, error.message()));
  }
  std::ranges::sort(folder.files, {}, &FrontEndFile::key);
  return folder;
}

}  // namespace velloran::asset_table_gen
