#include "replace_file.h"

#include <fmt/format.h>
#include <fmt/std.h>

#include <cstdio>
#include <fstream>

namespace velloran::asset_table_gen {

bool replace_file(std::string_view tool, const std::filesystem::path& path, std::string_view text) {
  auto partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
      fmt::print(stderr, "{}: cannot write {}\n", tool, partial);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    fmt::print(stderr, "{}: cannot write {}: {}\n", tool, path, error.message());
    return false;
  }
  return true;
}

}  // namespace velloran::asset_table_gen
