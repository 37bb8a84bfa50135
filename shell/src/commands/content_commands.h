#pragma once
// The history and the custom vocabulary as the pages read and edit them. The history is read
// through a manager of the call's own; the vocabulary is the coordinator's record, edited under
// its lock and stored through it. The history commands and the vocabulary edits refuse to work
// beside a settings.json the user broke.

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

framework::Answer get_custom_words(shell::coordinator::CoordinatorState& coordinator);
framework::Answer add_custom_word(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                  const std::string& word);
framework::Answer remove_custom_word(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                     const std::string& word);
framework::Answer update_custom_words(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                      std::vector<std::string> words);

}  // namespace velloran::commands
