#include "logging/diagnostics_folder.h"

#include <algorithm>

#include "logging/display_text.h"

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

TextResult<fs::path> exported_diagnostics_file(const fs::path& path, const AppDataDirFn& app_data_dir) {
  auto base = app_data_dir();
  if (!base) return std::unexpected(base.error().message());
  std::error_code ec;
  fs::path folder = fs::canonical(*base / kDiagnosticsFolderName, ec);
  if (ec) return std::unexpected(std::string(kNotAnExportedFile));
  fs::path file = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::unexpected(std::string(kNotAnExportedFile));
  auto [in_folder, in_file] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (in_folder != folder.end() || in_file == file.end()) return std::unexpected(std::string(kNotAnExportedFile));
  return file;
}

}  // namespace velloran::logging
