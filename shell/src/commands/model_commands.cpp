#include "commands/model_commands.h"

#include <fmt/format.h>

#include "commands/command_log.h"
#include "commands/downloaded_model.h"
#include "commands/log_targets.h"
#include "commands/model_catalogue.h"
#include "commands/running_settings.h"
#include "core/coordinator/coordinator.h"
#include "core/whisper/model_path.h"
#include "coordinator/coordinator_lock.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "support/log.h"
#include "support/log_value.h"
#include "support/utf8.h"

namespace velloran::commands {

namespace {

constexpr std::string_view kTarget = kContentCommandsLogTarget;

using framework::Answer;
using framework::Json;
using settings::WhisperModel;

// The stored path's file name when there is one and it is text.
std::optional<std::string> stored_file_name(const std::optional<std::string>& model_path) {
  if (!model_path) return std::nullopt;
  auto name = std::filesystem::path(*model_path).filename().string();
  if (name.empty() || !support::is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::string path_text(const std::filesystem::path& path) { return core::whisper::path_display_text(path); }

// The coordinator's record; before it exists, the file's (the defaults when it cannot be read).
settings::AppSettings settings_in_force(const framework::App& app, const ContentPlaces& places) {
  if (auto running = running_settings(app)) return std::move(*running);
  return settings::AppSettings::load(*places.environment, *places.process, *places.file_trust)
      .value_or(settings::AppSettings::default_settings(settings::is_portable_mode(*places.process)));
}

}  // namespace

std::optional<std::filesystem::path> resolve_model_file(WhisperModel model, settings::AppSettings record,
                                                        const ContentPlaces& places) {
  record.selected_model = model;
  // A stored path of another model's file says nothing about this one.
  if (auto name = stored_file_name(record.model_path); !name || !settings::whisper_model_matches_file_name(model, *name))
    record.model_path.reset();
  auto locator = core::whisper::system_model_locator(places.environment, places.process, places.file_trust);
  // A file too short for the model is no downloaded model: the download would set it aside.
  locator.untrusted = [trusted = std::move(locator.untrusted), &entry = catalogue_entry(model)](
                          const std::filesystem::path& path) {
    return trusted(path).or_else([&] { return short_model_reason(entry, path); });
  };
  return core::whisper::model_path_from_settings(locator, record);
}

Expected<std::filesystem::path, std::string> model_download_target(WhisperModel model, const ContentPlaces& places) {
  auto folder = settings::models_dir(*places.environment, *places.process, *places.file_trust);
  if (!folder) return std::unexpected(fmt::format("Failed to get models directory: {}", folder.error().message()));
  return *folder / catalogue_entry(model).filename();
}

Answer get_available_models(const framework::App& app, const ContentPlaces& places) {
  log::info(kTarget, "{}get_available_models called", kCommandTag);
  const auto record = settings_in_force(app, places);
  Json models = Json::array();
  for (const auto& entry : model_catalogue()) {
    Json info = Json::object();
    info["id"] = entry.id;
    info["name"] = entry.name;
    info["size_mb"] = entry.size_mb;
    info["filename"] = entry.filename();
    info["url"] = entry.url();
    info["downloaded"] = resolve_model_file(entry.model, record, places).has_value();
    models.push_back(std::move(info));
  }
  return models;
}

Answer get_selected_model(shell::coordinator::CoordinatorState& coordinator) {
  log::info(kTarget, "{}get_selected_model called", kCommandTag);
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  const auto record = (**guard)->get_settings();
  // The file in use names the model better than the stored choice.
  WhisperModel model = record.selected_model;
  if (auto name = stored_file_name(record.model_path))
    model = settings::whisper_model_from_file_name(*name).value_or(model);
  return Json(catalogue_entry(model).id);
}

Answer set_selected_model(shell::coordinator::CoordinatorState& coordinator, const std::string& model, const ContentPlaces& places) {
  log::info(kTarget, "{}set_selected_model called with: {}", kCommandTag, support::log_value(model));
  const ModelCatalogueEntry* entry = catalogue_entry(model);
  if (entry == nullptr) return std::unexpected(fmt::format("Invalid model: {}", Json(model).dump()));
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  auto record = (**guard)->get_settings();
  record.selected_model = entry->model;
  // Where the file is, else where a download puts it; without a models folder, no path.
  std::optional<std::filesystem::path> path = resolve_model_file(entry->model, record, places);
  if (!path) {
    if (auto target = model_download_target(entry->model, places)) path = std::move(*target);
  }
  record.model_path = path ? std::optional<std::string>(path_text(*path)) : std::nullopt;
  if (auto stored = (**guard)->update_settings(record); !stored)
    return std::unexpected(fmt::format("Failed to update coordinator settings: {}", stored.error().message()));
  (**guard)->model_chosen();
  return Json(nullptr);
}

Answer get_model_path(const framework::App& app, const std::string& model_id, const ContentPlaces& places) {
  const ModelCatalogueEntry* entry = catalogue_entry(model_id);
  if (entry == nullptr) return std::unexpected(fmt::format("Invalid model id: {}", model_id));
  auto found = resolve_model_file(entry->model, settings_in_force(app, places), places);
  auto target = model_download_target(entry->model, places);
  if (!target) return forward_error(std::move(target));
  return Json(path_text(found.value_or(*target)));
}

}  // namespace velloran::commands
