#include "settings/paths.h"

#include <system_error>

#include "settings/data_folder_slots.h"
#include "support/io_error.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRootTarget = "marvolen";

void create_ignoring_failure(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
}

// Anything whose metadata can be read counts as there.
bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

std::string quoted(const fs::path& path) { return support::quoted_literal(path.string()); }

// The slot's value, computed by the first caller while later ones wait.
template <typename T, typename Compute>
T computed_once(data_folder_slots::Slot<T>& slot, Compute&& compute) {
  auto value = slot.lock_ignoring_poison();
  if (!*value) value->emplace(compute());
  return **value;
}

// The shared temporary folder is used only when the trust accepts every level below the
// temporary folder (the user's own and closed to others): whoever made one of them first could
// otherwise plant settings and history, or swap the folder later.
std::optional<std::string> untrusted_deps_folder(const fs::path& folder, const fs::path& temp_dir,
                                                const os::FileTrust& trust) {
  for (const auto& level : {temp_dir / kAppDataFolderName, temp_dir / kAppDataFolderName / kDepsDataFolderName, folder})
    if (auto reason = trust.untrusted_folder_reason(level)) return quoted(level) + ": " + *reason;
  return std::nullopt;
}

std::optional<fs::path> portable_root(const os::ProcessInfo& process) {
  return computed_once(data_folder_slots::portable_root(), [&] { return portable_root_for(process.current_exe()); });
}

}  // namespace

std::optional<fs::path> portable_root_for(const Expected<fs::path, std::string>& exe) {
  if (!exe) return std::nullopt;
  auto parent = exe->parent_path();
  if (parent.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::is_regular_file(parent / kPortableFlagFileName, ec)) return parent;
  return std::nullopt;
}

std::optional<fs::path> deps_data_dir_for(const fs::path& exe, const fs::path& temp_dir) {
  bool under_deps = false;
  for (const auto& part : exe)
    if (part == "deps") under_deps = true;
  auto file_name = exe.filename().string();
  if (!under_deps || file_name.find('-') == std::string::npos) return std::nullopt;
  return temp_dir / kAppDataFolderName / kDepsDataFolderName / file_name;
}

fs::path compute_default_app_data_dir(const os::Environment& environment) {
  auto appdata = environment.get("APPDATA");
  if (!appdata) {
    log::warn(kRootTarget, "APPDATA environment variable is not set. Using current directory for app data.");
    return ".";
  }
  fs::path base = *appdata;
  auto current = base / kAppDataFolderName;
  auto legacy = base / kLegacyAppDataFolderName;
  if (something_at(legacy) && !something_at(current)) {
    create_ignoring_failure(base);
    std::error_code ec;
    fs::rename(legacy, current, ec);
    if (ec) {
      log::warn(kRootTarget, "Failed to migrate app data directory from {} to {}: {}. Using legacy path for this run.",
                quoted(legacy), quoted(current), IoError::from_error_code(ec).message());
      create_ignoring_failure(legacy);
      return legacy;
    }
    log::info(kRootTarget, "Migrated app data directory from {} to {}", quoted(legacy), quoted(current));
  }
  create_ignoring_failure(current);
  return current;
}

fs::path resolve_app_data_dir(const os::Environment& environment, const os::ProcessInfo& process,
                              const os::FileTrust& trust, const std::optional<fs::path>& portable_root,
                              const std::function<fs::path()>& default_dir) {
  if (auto override_dir = environment.get(kAppDataDirVariable); override_dir && !override_dir->empty()) {
    fs::path folder = *override_dir;
    create_ignoring_failure(folder);
    return folder;
  }
  if (portable_root) {
    auto folder = *portable_root / kPortableDataFolderName;
    create_ignoring_failure(folder);
    return folder;
  }
  if (auto exe = process.current_exe()) {
    if (auto folder = deps_data_dir_for(*exe, process.temp_dir())) {
      create_ignoring_failure(*folder);
      auto refused = untrusted_deps_folder(*folder, process.temp_dir(), trust);
      if (!refused) return *folder;
      computed_once(data_folder_slots::shared_folder_refusal(), [&] {
        log::warn(kRootTarget, "Not keeping app data in the shared temporary folder {}. Using the per-user folder.",
                  *refused);
        return true;
      });
    }
  }
  return default_dir();
}

bool is_dark_theme_value(const Expected<os::RegistryValue, os::RegistryError>& value) {
  if (!value) return false;
  const auto* number = std::get_if<std::uint32_t>(&*value);
  return number && *number == 0;
}

AppResult<fs::path> app_data_dir(const os::Environment& environment, const os::ProcessInfo& process,
                                 const os::FileTrust& trust) {
  return resolve_app_data_dir(environment, process, trust, portable_root(process), [&] {
    return computed_once(data_folder_slots::default_app_data_dir(),
                         [&] { return compute_default_app_data_dir(environment); });
  });
}

bool is_portable_mode(const os::ProcessInfo& process) { return portable_root(process).has_value(); }

AppResult<fs::path> history_db_path(const os::Environment& environment, const os::ProcessInfo& process,
                                    const os::FileTrust& trust) {
  auto folder = app_data_dir(environment, process, trust);
  if (!folder) return folder;
  return *folder / kHistoryDbFileName;
}

AppResult<fs::path> models_dir(const os::Environment& environment, const os::ProcessInfo& process,
                               const os::FileTrust& trust) {
  auto folder = app_data_dir(environment, process, trust);
  if (!folder) return folder;
  auto models = *folder / kModelsFolderName;
  std::error_code ec;
  fs::create_directories(models, ec);
  if (ec)
    return std::unexpected(
        AppError::settings(fmt::format("Failed to create models directory: {}", IoError::from_error_code(ec).message())));
  return models;
}

bool system_uses_dark_theme(const os::Registry& registry) {
  return is_dark_theme_value(registry.read(os::RegistryHive::CurrentUser, os::kThemeKey, os::kLightThemeValue));
}

}  // namespace velloran::settings
