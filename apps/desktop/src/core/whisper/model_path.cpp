#include "core/whisper/model_path.h"

#include <fmt/format.h>

#include <system_error>

#include "settings/enums.h"
#include "settings/paths.h"
#include "support/log.h"
#include "support/log_value.h"
#include "support/utf8.h"

namespace velloran::core::whisper {
namespace {

constexpr std::string_view kLogTarget = "core::whisper::model_path";

bool trusted(const std::filesystem::path& candidate, const UntrustedReason& untrusted) {
  if (!untrusted) return true;
  auto reason = untrusted(candidate);
  if (!reason) return true;
  log::warn(kLogTarget, "Skipping model file {}: {}", path_display_text(candidate), *reason);
  return false;
}

std::optional<std::filesystem::path> first_candidate(const std::filesystem::path& folder,
                                                     std::span<const std::string_view> names,
                                                     const UntrustedReason& untrusted) {
  for (auto name : names)
    if (auto candidate = folder / name; is_model_candidate(candidate) && trusted(candidate, untrusted)) return candidate;
  return std::nullopt;
}

std::optional<std::filesystem::path> search_folder(const std::filesystem::path& base,
                                                   std::span<const std::string_view> names, bool include_base,
                                                   const UntrustedReason& untrusted) {
  if (auto hit = first_candidate(base / "models", names, untrusted)) return hit;
  if (include_base) return first_candidate(base, names, untrusted);
  return std::nullopt;
}

// The settings path when it is worth testing: present and not blank. The untrimmed text is tested.
std::optional<std::string> settings_candidate(const std::optional<std::string>& model_path) {
  if (!model_path || support::trim_white_space(*model_path).empty()) return std::nullopt;
  return model_path;
}

// A file the user or a page names is held to the search's rule: another user may have put it there.
bool usable_named_file(const std::optional<std::string>& candidate, const UntrustedReason& untrusted) {
  return candidate && is_model_candidate(*candidate) && trusted(*candidate, untrusted);
}

bool names_model_file(WhisperModel model, const std::string& candidate) {
  auto file_name = std::filesystem::path(candidate).filename().string();
  return support::is_valid_utf8(file_name) && settings::whisper_model_matches_file_name(model, file_name);
}

std::optional<std::filesystem::path> executable_dir(const os::ProcessInfo& process) {
  auto exe = process.current_exe();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

std::optional<std::filesystem::path> current_dir(const os::ProcessInfo& process) {
  auto dir = process.current_dir();
  if (!dir) return std::nullopt;
  return *dir;
}

std::optional<std::filesystem::path> app_data_dir(const ModelLocator& locator) {
  return locator.app_data_dir ? locator.app_data_dir() : std::nullopt;
}

}  // namespace

ModelLocator system_model_locator(std::shared_ptr<const os::Environment> environment,
                                  std::shared_ptr<const os::ProcessInfo> process,
                                  std::shared_ptr<const os::FileTrust> trust) {
  ModelLocator locator{environment, process, {}, {}};
  locator.untrusted = [trust](const std::filesystem::path& path) { return trust->untrusted_file_reason(path); };
  locator.app_data_dir = [environment, process, trust]() -> std::optional<std::filesystem::path> {
    auto dir = settings::app_data_dir(*environment, *process, *trust);
    if (!dir) return std::nullopt;
    return *dir;
  };
  return locator;
}

std::span<const std::string_view> all_model_file_names() { return settings::all_whisper_model_file_names(); }

bool is_model_candidate(const std::filesystem::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> model_path_override(const os::Environment& environment) {
  for (auto name : {"WHISPER_MODEL", "MARVOLEN_MODEL_PATH"})
    if (auto value = environment.get(name); value && support::is_valid_utf8(*value)) return value;
  return std::nullopt;
}

std::optional<std::filesystem::path> find_model_file_in(const std::filesystem::path& base, WhisperModel model,
                                                        bool include_base, const UntrustedReason& untrusted) {
  return search_folder(base, settings::whisper_model_file_names(model), include_base, untrusted);
}

std::optional<std::filesystem::path> find_any_model_file_in(const std::filesystem::path& base, bool include_base,
                                                            const UntrustedReason& untrusted) {
  return search_folder(base, all_model_file_names(), include_base, untrusted);
}

std::optional<std::filesystem::path> find_model_file_in_current_dir(const std::filesystem::path& base,
                                                                    WhisperModel model,
                                                                    const UntrustedReason& untrusted) {
  return search_folder(base, settings::whisper_model_file_names(model), false, untrusted).or_else([&] {
    return first_candidate(base / ".", settings::whisper_model_file_names(model), untrusted);
  });
}

std::optional<std::filesystem::path> resolve_model_path(const ModelLocator& locator, WhisperModel model,
                                                        const std::optional<std::string>& model_path) {
  const UntrustedReason& untrusted = locator.untrusted;
  if (auto env = model_path_override(*locator.environment); usable_named_file(env, untrusted)) return *env;
  if (auto setting = settings_candidate(model_path); usable_named_file(setting, untrusted)) return *setting;
  if (auto base = app_data_dir(locator)) {
    if (auto hit = find_model_file_in(*base, model, false, untrusted).or_else([&] {
          return find_any_model_file_in(*base, false, untrusted);
        }))
      return hit;
  }
  if (auto base = executable_dir(*locator.process)) {
    if (auto hit = find_model_file_in(*base, model, true, untrusted).or_else([&] {
          return find_any_model_file_in(*base, true, untrusted);
        }))
      return hit;
  }
  if (auto base = current_dir(*locator.process)) {
    if (auto hit = find_model_file_in_current_dir(*base, model, untrusted)) return hit;
    for (auto sub : {"models", "."})
      if (auto hit = first_candidate(*base / sub, all_model_file_names(), untrusted)) return hit;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> resolve_model_path_for(const ModelLocator& locator, WhisperModel model,
                                                            const std::optional<std::string>& model_path) {
  const UntrustedReason& untrusted = locator.untrusted;
  auto accepted = [&](const std::optional<std::string>& candidate) {
    return candidate && names_model_file(model, *candidate) && usable_named_file(candidate, untrusted);
  };
  if (auto env = model_path_override(*locator.environment); accepted(env)) return *env;
  if (auto setting = settings_candidate(model_path); accepted(setting)) return *setting;
  if (auto base = app_data_dir(locator))
    if (auto hit = find_model_file_in(*base, model, false, untrusted)) return hit;
  if (auto base = executable_dir(*locator.process))
    if (auto hit = find_model_file_in(*base, model, true, untrusted)) return hit;
  if (auto base = current_dir(*locator.process)) return find_model_file_in_current_dir(*base, model, untrusted);
  return std::nullopt;
}

std::optional<std::filesystem::path> model_path_from_settings(const ModelLocator& locator,
                                                              const settings::AppSettings& settings) {
  return resolve_model_path_for(locator, settings.selected_model, settings.model_path);
}

std::optional<std::string> refused_named_model_file(const ModelLocator& locator,
                                                    const std::optional<std::string>& model_path) {
  if (!locator.untrusted) return std::nullopt;
  for (const auto& named : {model_path_override(*locator.environment), settings_candidate(model_path)}) {
    if (!named || !is_model_candidate(*named)) continue;
    if (auto reason = locator.untrusted(*named))
      return fmt::format("the model file {} was refused: {}", support::log_value(path_display_text(*named)),
                         support::log_value(*reason));
  }
  return std::nullopt;
}

std::string missing_model_message(const ModelLocator& locator, const std::optional<std::string>& model_path) {
  std::string message = "No Whisper model path found";
  if (auto refused = refused_named_model_file(locator, model_path)) message += ": " + *refused;
  return message;
}

std::string path_display_text(const std::filesystem::path& path) { return support::lossy_utf8(path.native()); }

}  // namespace velloran::core::whisper
