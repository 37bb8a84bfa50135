#pragma once
// Where the system keeps its files: the application-data folder (override, portable mode, the
// per-executable temporary folder, the per-user folder with the move from the older name),
// the paths built on it, and the theme question.
//
// The functions without arguments use the system's facilities; the overloads take them, so
// tests drive every case with a scripted environment, executable path and file trust.
// Underneath are the single steps as functions of their inputs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "os/environment.h"
#include "os/file_trust.h"
#include "os/process_info.h"
#include "os/registry.h"

namespace velloran::settings {

inline constexpr std::string_view kAppDataDirVariable = "MARVOLEN_APP_DATA_DIR";
inline constexpr std::string_view kAppDataFolderName = "Velloran";
inline constexpr std::string_view kLegacyAppDataFolderName = "Marvolen";
inline constexpr std::string_view kPortableFlagFileName = "portable.flag";
inline constexpr std::string_view kPortableDataFolderName = "data";
// Between "Velloran" and the executable's name under the temporary folder.
inline constexpr std::string_view kDepsDataFolderName = "deps-runs";
inline constexpr std::string_view kHistoryDbFileName = "history.db";
inline constexpr std::string_view kModelsFolderName = "models";
inline constexpr std::string_view kSettingsFileName = "settings.json";

// --- The steps, as functions of their inputs ---

// The executable's folder when "portable.flag" beside it is a file (links followed).
std::optional<std::filesystem::path> portable_root_for(const Expected<std::filesystem::path, std::string>& exe);

// For an executable with a "deps" path component and a "-" in its file name: the folder under
// the temporary folder that it uses. Creates nothing.
std::optional<std::filesystem::path> deps_data_dir_for(const std::filesystem::path& exe,
                                                       const std::filesystem::path& temp_dir);

// The per-user folder under APPDATA, moving the older folder to the new name when only the
// older one exists; "." when APPDATA is unset.
std::filesystem::path compute_default_app_data_dir(const os::Environment& environment);

// The folder choice in order: override, portable "data", the deps case (only when the trust
// accepts each folder under the temporary folder), then default_dir().
std::filesystem::path resolve_app_data_dir(const os::Environment& environment, const os::ProcessInfo& process,
                                           const os::FileTrust& trust,
                                           const std::optional<std::filesystem::path>& portable_root,
                                           const std::function<std::filesystem::path()>& default_dir);

// The light-theme value says dark exactly when it is the number 0; anything else is not dark.
bool is_dark_theme_value(const Expected<os::RegistryValue, os::RegistryError>& value);

// --- The process-wide answers (the portable root and the default folder are computed once,
// settings/data_folder_slots.h) ---

AppResult<std::filesystem::path> app_data_dir();
AppResult<std::filesystem::path> app_data_dir(const os::Environment& environment, const os::ProcessInfo& process,
                                              const os::FileTrust& trust);

bool is_portable_mode();
bool is_portable_mode(const os::ProcessInfo& process);

AppResult<std::filesystem::path> history_db_path(const os::Environment& environment, const os::ProcessInfo& process,
                                                 const os::FileTrust& trust);

// Created at every call; a failure is a logged SettingsError.
AppResult<std::filesystem::path> models_dir(const os::Environment& environment, const os::ProcessInfo& process,
                                            const os::FileTrust& trust);

bool system_uses_dark_theme();
bool system_uses_dark_theme(const os::Registry& registry);

}  // namespace velloran::settings
