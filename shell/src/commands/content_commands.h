#pragma once
// The history and the custom vocabulary as the pages read and edit them. The bodies read the
// files, not the coordinator's memory: the history through a manager of their own for one
// call, the vocabulary from settings.json, handing the edited record to the coordinator.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/content_places.h"
#include "coordinator/coordinator_state.h"
#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/responder.h"
#include "managers/history/transcription_record.h"

namespace velloran::commands {

// One history row as the pages see it; the optional keys are null, never missing.
framework::Json history_entry(const managers::history::TranscriptionRecord& record);

// The newest entries (50 unless limit says otherwise) after skipping offset; the tray's
// "Copy Last Transcription" asks for 1 and 0.
framework::Answer get_history(std::optional<std::uint64_t> limit, std::optional<std::uint64_t> offset,
                              const ContentPlaces& places);
framework::Answer clear_history(framework::App& app, const ContentPlaces& places);

framework::Answer get_custom_words(const ContentPlaces& places);
framework::Answer add_custom_word(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                  const std::string& word, const ContentPlaces& places);
framework::Answer remove_custom_word(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                     const std::string& word, const ContentPlaces& places);
framework::Answer update_custom_words(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                      std::vector<std::string> words, const ContentPlaces& places);

}  // namespace velloran::commands
