#pragma once
// The diagnostics folder of the application-data folder, and the check that a path the pages
// hand back names an exported file in it.

#include <filesystem>
#include <string_view>

#include "logging/log_files.h"

namespace velloran::logging {

inline constexpr std::string_view kDiagnosticsFolderName = "diagnostics";
inline constexpr std::string_view kNotAnExportedFile = "Diagnostics path must name a file in the diagnostics folder.";

// Created with its parents when missing.
TextResult<std::filesystem::path> diagnostics_dir(const AppDataDirFn& app_data_dir);

// Where a path a page hands back lands inside the diagnostics folder, as a file made there
// would: "." and ".." taken by name, then the links of the part that exists. kNotAnExportedFile
// for every path outside, whether or not something is there, or the folder's own error text.
TextResult<std::filesystem::path> diagnostics_location(const std::filesystem::path& path,
                                                       const AppDataDirFn& app_data_dir);

// The file as a canonical path when it is a regular file inside the diagnostics folder
// (symbolic links resolved); otherwise kNotAnExportedFile, or the folder's own error text.
TextResult<std::filesystem::path> exported_diagnostics_file(const std::filesystem::path& path,
                                                            const AppDataDirFn& app_data_dir);

}  // namespace velloran::logging
