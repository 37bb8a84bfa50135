#include "settings/settings_file.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "os/atomic_file.h"
#include "settings/app_settings.h"
#include "settings/log_targets.h"
#include "settings/paths.h"
#include "settings/settings_file_lock.h"
#include "settings/settings_writer.h"
#include "settings/validation.h"
#include "support/io_error.h"
#include "support/log.h"
#include "support/utf8.h"
#include "support/whole_file.h"

namespace velloran::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = kSettingsLogTarget;
constexpr std::string_view kPathsTarget = "marvolen::settings::paths";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Far above any real settings file; a larger one is not read into memory.
constexpr std::uint64_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

std::string quoted(const fs::path& path) { return support::quoted_literal(path.string()); }

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

// Why a settings file that is there cannot give a record.
struct Unusable {
  enum class Kind { Unparsable, Oversized, Unreadable };
  std::string reason;
  Kind kind;
  std::string_view what() const { return kind == Kind::Unparsable ? "unparsable" : "oversized"; }
};

// A failure to read the text: too large, or any other (a folder, a device, bytes not UTF-8).
struct TextFailure {
  std::string message;
  bool too_large;
};

// A settings file that is a link is read where it points, as it is written there.
Expected<std::string, TextFailure> read_text(const fs::path& path) {
  auto bytes = support::read_whole_text_file(path, kMaxSettingsFileBytes, support::Links::Follow);
  // The whole-file reader gives InvalidData only for a file over the limit.
  if (!bytes)
    return std::unexpected(TextFailure{bytes.error().message(), bytes.error().kind() == IoErrorKind::InvalidData});
  if (!support::is_valid_utf8(*bytes))
    return std::unexpected(TextFailure{"stream did not contain valid UTF-8", false});
  return std::move(*bytes);
}

// Caller holds the file lock.
AppResult<void> write_settings_file(const AppSettings& settings, const fs::path& path) {
  SettingsFileLock::require_held();
  auto written = os::replace_file_contents(path, write_settings_json(settings, JsonLayout::Indented), support::Links::Follow);
  if (!written) return std::unexpected(AppError::settings(fmt::format("Failed to write settings file: {}", written.error())));
  log::info(kTarget, "[SETTINGS] Settings saved to {}", quoted(path));
  return {};
}

// A file that cannot be used is moved aside before the defaults replace it, so the user's text
// survives; one that cannot be moved is not replaced either. Where it went, when it was moved.
// Caller holds the file lock.
std::optional<fs::path> restore_defaults(const fs::path& path, const AppSettings& defaults, const Unusable& unusable) {
  SettingsFileLock::require_held();
  auto kept = path;
  kept += ".corrupt";
  std::error_code ec;
  fs::rename(path, kept, ec);
  if (ec) {
    log::warn(kTarget, "[SETTINGS] Could not keep the {} settings file as {}: {}; leaving it in place", unusable.what(),
              quoted(kept), IoError::from_error_code(ec).message());
    return std::nullopt;
  }
  log::warn(kTarget, "[SETTINGS] Kept the {} settings file as {}", unusable.what(), quoted(kept));
  if (auto saved = write_settings_file(defaults, path); !saved)
    log::warn(kTarget, "[SETTINGS] Failed to restore defaults: {}", saved.error().message());
  return kept;
}

// A missing file gives the defaults. Caller holds the file lock.
Expected<AppSettings, Unusable> read_settings_file(const fs::path& path, bool portable) {
  SettingsFileLock::require_held();
  auto defaults = AppSettings::default_settings(portable);
  if (!metadata_readable(path)) {
    log::info(kTarget, "[SETTINGS] File not found, using defaults");
    return defaults;
  }
  auto text = read_text(path);
  if (!text && text.error().too_large)
    return std::unexpected(Unusable{std::move(text.error().message), Unusable::Kind::Oversized});
  if (!text) {
    log::error(kTarget, "[SETTINGS] Failed to read file: {}, using defaults", text.error().message);
    return std::unexpected(Unusable{std::move(text.error().message), Unusable::Kind::Unreadable});
  }
  std::string_view body = *text;
  while (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());

  auto settings = AppSettings::from_json(body, portable);
  if (!settings) return std::unexpected(Unusable{settings.error().text(), Unusable::Kind::Unparsable});
  log::info(kTarget, "[SETTINGS] Parsed successfully, hotkey={}", support::log_value(settings->hotkey));
  // Older values are converted by the readers; nothing is left to migrate here.
  log::info(kTarget, "[SETTINGS] Running settings migration");
  log::info(kTarget, "[SETTINGS] Settings migration completed");

  if (auto valid = AppSettings::validate(*settings); !valid) {
    log::warn(kTarget, "[SETTINGS] Validation failed: {}, using defaults for invalid fields", support::log_value(valid.error().message()));
    repair_invalid_fields(*settings, defaults);
  }
  return std::move(*settings);
}

void apply_environment_overrides(AppSettings& settings, const os::Environment& environment) {
  auto text_variable = [&](std::string_view name) -> std::optional<std::string> {
    auto value = environment.get(name);
    if (value && support::is_valid_utf8(*value)) return value;
    return std::nullopt;
  };
  if (auto hotkey = text_variable("MARVOLEN_HOTKEY")) {
    log::info(kTarget, "[SETTINGS] MARVOLEN_HOTKEY env override: {}", support::log_value(*hotkey));
    settings.hotkey = *hotkey;
  }
  auto model = text_variable("WHISPER_MODEL");
  if (!model) model = text_variable("MARVOLEN_MODEL_PATH");
  if (model) {
    log::info(kTarget, "[SETTINGS] Model path env override: {}", support::log_value(*model));
    settings.model_path = *model;
  }
  if (auto autopaste = text_variable("MARVOLEN_AUTOPASTE")) {
    static constexpr std::string_view on[] = {"1", "on", "yes", "true", "TRUE", "True"};
    settings.auto_paste = std::find(std::begin(on), std::end(on), *autopaste) != std::end(on);
    log::info(kTarget, "[SETTINGS] Auto-paste env override: {}", settings.auto_paste);
  }
}

// Windows has Notepad on every desktop; elsewhere the desktop's handler for the file opens it.
Expected<void, std::string> start_editor(os::Launcher& launcher, const fs::path& path) {
#ifdef _WIN32
  return launcher.spawn_detached("notepad", {path.string()});
#else
  return launcher.open_path(path);
#endif
}

// Resolves the file and reads it under the file lock; a file that is there but cannot give a
// record goes to on_unusable, still under the lock. The overrides go on every record that comes out.
template <typename OnUnusable>
AppResult<SettingsLoad> load_settings_file(const os::Environment& environment, const os::ProcessInfo& process,
                                           const os::FileTrust& trust, OnUnusable on_unusable) {
  auto folder = app_data_dir(environment, process, trust);
  if (!folder) return forward_error(folder);
  auto path = *folder / kSettingsFileName;
  log::info(kTarget, "[SETTINGS] Loading from path: {}", quoted(path));
  const bool portable = is_portable_mode(process);
  AppResult<SettingsLoad> loaded;
  {
    const SettingsFileLock lock;
    auto read = read_settings_file(path, portable);
    if (read)
      loaded = SettingsLoad{std::move(*read), std::nullopt};
    else
      loaded = on_unusable(path, portable, read.error());
  }
  if (!loaded) return loaded;
  AppSettings& settings = loaded->settings;
  apply_environment_overrides(settings, environment);
  log::info(kTarget, "[SETTINGS] Final settings loaded: hotkey={}, recording_mode={}, auto_paste={}", support::log_value(settings.hotkey),
            log_name(settings.recording_mode), settings.auto_paste);
  return loaded;
}

}  // namespace

AppResult<SettingsLoad> load_settings_at_start(const os::Environment& environment, const os::ProcessInfo& process,
                                               const os::FileTrust& trust) {
  return load_settings_file(environment, process, trust, [](const fs::path& path, bool portable, const Unusable& unusable) {
    auto defaults = AppSettings::default_settings(portable);
    // What cannot be read is not the program's to move or replace (root's after a start with
    // sudo, a named pipe): it stays as it is.
    if (unusable.kind == Unusable::Kind::Unreadable)
      return AppResult<SettingsLoad>(SettingsLoad{std::move(defaults), UnusableSettingsFile{path, unusable.reason, std::nullopt}});
    if (unusable.kind == Unusable::Kind::Unparsable)
      log::error(kTarget, "[SETTINGS] Parse error: {}, restoring defaults", support::log_value(unusable.reason));
    else
      log::error(kTarget, "[SETTINGS] Failed to read file: {}, using defaults", unusable.reason);
    auto kept = restore_defaults(path, defaults, unusable);
    return AppResult<SettingsLoad>(SettingsLoad{std::move(defaults), UnusableSettingsFile{path, std::nullopt, std::move(kept)}});
  });
}

// The running program's own record is the truth: a file the user broke while it runs is left for
// the next start, which tells of it, and no caller saves defaults over it meanwhile. One that
// cannot be read at all gives the defaults, as at start.
AppResult<AppSettings> AppSettings::load(const os::Environment& environment, const os::ProcessInfo& process,
                                         const os::FileTrust& trust) {
  auto loaded = load_settings_file(environment, process, trust, [](const fs::path& path, bool portable, const Unusable& unusable) {
    if (unusable.kind == Unusable::Kind::Unreadable)
      return AppResult<SettingsLoad>(SettingsLoad{AppSettings::default_settings(portable), std::nullopt});
    return AppResult<SettingsLoad>(std::unexpected(
        AppError::settings(fmt::format("Settings file {} could not be read: {}", quoted(path), unusable.reason))));
  });
  if (!loaded) return forward_error(std::move(loaded));
  return std::move(loaded->settings);
}

AppResult<void> AppSettings::save(const AppSettings& settings, const os::Environment& environment,
                                  const os::ProcessInfo& process, const os::FileTrust& trust) {
  if (auto valid = validate(settings); !valid) return valid;
  auto folder = app_data_dir(environment, process, trust);
  if (!folder) return forward_error(folder);
  const SettingsFileLock lock;
  return write_settings_file(settings, *folder / kSettingsFileName);
}

AppResult<void> open_settings_file(const os::Environment& environment, const os::ProcessInfo& process,
                                   const os::FileTrust& trust, os::Launcher& launcher) {
  auto folder = app_data_dir(environment, process, trust);
  if (!folder) return forward_error(folder);
  auto path = *folder / kSettingsFileName;
  {
    const SettingsFileLock lock;
    if (!metadata_readable(path)) {
      if (auto saved = write_settings_file(AppSettings::default_settings(is_portable_mode(process)), path); !saved)
        return saved;
    }
  }
  if (auto started = start_editor(launcher, path); !started)
    return std::unexpected(AppError::platform(fmt::format("Failed to open notepad: {}", started.error())));
  log::info(kPathsTarget, "[SETTINGS] Opened settings file: {}", quoted(path));
  return {};
}

}  // namespace velloran::settings
