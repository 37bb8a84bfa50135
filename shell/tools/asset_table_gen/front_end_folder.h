#pragma once
// The front-end build output as the generator reads it: every regular file under one folder,
// keyed by its path there, and the folders walked (a folder changes when a file is added to it,
// so the build reruns the generator then).

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::asset_table_gen {

struct FrontEndFile {
  std::string key;  // "/" + the path inside the folder with forward slashes
  std::string bytes;
  std::filesystem::path path;
};

struct FrontEndFolder {
  std::vector<FrontEndFile> files;  // ordered by key, so the same folder gives the same table
  std::vector<std::filesystem::path> folders;
};

// Anything but regular files and folders (a link, a pipe) is refused: the table must hold what
// the build wrote and nothing a link points at.
Expected<FrontEndFolder, std::string> read_front_end_folder(const std::filesystem::path& root);

}  // namespace velloran::asset_table_gen
