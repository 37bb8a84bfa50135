#pragma once
// Listing the models, reading and changing the selected one, and where a model's file lies.
// Every call looks at the disk afresh, from the settings in force: the coordinator's record, or
// settings.json before the coordinator exists.

#include <filesystem>
#include <optional>
#include <string>

#include "commands/content_places.h"
#include "coordinator/coordinator_state.h"
#include "framework/app.h"
#include "framework/responder.h"
#include "settings/enums.h"
#include "support/expected.h"

namespace velloran::commands {

// An existing file for the model in the places recognition searches, the record's model path
// among them when it names this model's file, passing over files too short for the model; or none.
std::optional<std::filesystem::path> resolve_model_file(settings::WhisperModel model, settings::AppSettings record,
                                                        const ContentPlaces& places);
// The models folder (created) joined with the model's file name.
Expected<std::filesystem::path, std::string> model_download_target(settings::WhisperModel model,
                                                                        const ContentPlaces& places);

framework::Answer get_available_models(const framework::App& app, const ContentPlaces& places);
framework::Answer get_selected_model(shell::coordinator::CoordinatorState& coordinator);
framework::Answer set_selected_model(shell::coordinator::CoordinatorState& coordinator, const std::string& model,
                                     const ContentPlaces& places);
framework::Answer get_model_path(const framework::App& app, const std::string& model_id, const ContentPlaces& places);

}  // namespace velloran::commands
