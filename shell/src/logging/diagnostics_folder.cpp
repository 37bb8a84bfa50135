#include "logging/diagnostics_folder.h"

#include <algorithm>

#include "logging/display_text.h"
#include "support/expected.h"

namespace velloran::logging {

namespace fs = std::filesystem;

TextResult<fs::path> diagnostics_dir(const AppDataDirFn& app_data_dir) {
  auto base = app_data_dir();
  if (!base) return std::unexpected(base.error().message());
  fs::path dir = *base / kDiagnosticsFolderName;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  return dir;
}

namespace {

TextResult<fs::path> canonical_folder(const AppDataDirFn& app_data_dir) {
  auto base = app_data_dir();
  if (!base) return std::unexpected(base.error().message());
  std::error_code ec;
  fs::path folder = fs::canonical(*base / kDiagnosticsFolderName, ec);
  if (ec) return std::unexpected(std::string(kNotAnExportedFile));
  return folder;
}

// Strictly inside: the folder itself is no exported file.
bool lies_inside(const fs::path& folder, const fs::path& path) {
  auto [in_folder, in_path] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return in_folder == folder.end() && in_path != path.end();
}

}  // namespace

TextResult<fs::path> diagnostics_location(const fs::path& path, const AppDataDirFn& app_data_dir) {
  auto folder = canonical_folder(app_data_dir);
  if (!folder) return forward_error(folder);
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::unexpected(std::string(kNotAnExportedFile));
  fs::path location = fs::weakly_canonical(absolute.lexically_normal(), ec);
  if (ec || !lies_inside(*folder, location)) return std::unexpected(std::string(kNotAnExportedFile));
  // A link to nothing: where it points to is outside what the folder may tell.
  if (!fs::exists(location, ec) && fs::is_symlink(fs::symlink_status(location, ec)))
    return std::unexpected(std::string(kNotAnExportedFile));
  return location;
}

TextResult<fs::path> exported_diagnostics_file(const fs::path& path, const AppDataDirFn& app_data_dir) {
  auto folder = canonical_folder(app_data_dir);
  if (!folder) return forward_error(folder);
  std::error_code ec;
  fs::path file = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(file, ec) || !lies_inside(*folder, file))
    return std::unexpected(std::string(kNotAnExportedFile));
  return file;
}

}  // namespace velloran::logging
