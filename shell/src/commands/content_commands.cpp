#include "commands/content_commands.h"

#include <fmt/format.h>

#include <functional>

#include "commands/command_log.h"
#include "commands/log_targets.h"
#include "commands/settings_commands.h"
#include "coordinator/coordinator_lock.h"
#include "core/coordinator/coordinator.h"
#include "framework/app.h"
#include "managers/history/history_manager.h"
#include "notifications.h"
#include "services/vocabulary_manager.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/log_value.h"
#include "support/time_format.h"

namespace velloran::commands {

namespace {

constexpr std::string_view kTarget = kContentCommandsLogTarget;
constexpr std::uint64_t kDefaultHistoryLimit = 50;

using framework::Answer;
using framework::Json;
using managers::history::HistoryManager;
using settings::AppSettings;

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::unexpected<std::string> failed(std::string_view context, const AppError& error) {
  return std::unexpected(fmt::format("{}: {}", context, error.message()));
}

// A manager of this call's own, without an event bus, on the history database.
Expected<HistoryManager, std::string> open_history(const ContentPlaces& places) {
  auto path = settings::history_db_path(*places.environment, *places.process, *places.file_trust);
  if (!path) return failed("Failed to initialize history manager", path.error());
  auto manager = HistoryManager::create(*path, *places.clock);
  if (!manager) return failed("Failed to initialize history manager", manager.error());
  return std::move(*manager);
}

// The damaged file is moved aside only by the coordinator's next start, never under its open
// connection; until then the user must hear why the history fails.
void tell_if_damaged(const HistoryManager& history) {
  if (auto finding = history.damage_found())
    velloran::notifications::show_notification_or_log(
        "Error", fmt::format("History is damaged ({}). It will be moved aside and a new one started when Velloran "
                             "starts again.",
                             *finding));
}

// Stores an edited record through the coordinator, which saves settings.json.
using RecordStore = std::function<AppResult<void>(const AppSettings& record)>;
using RecordEdit = std::function<Expected<void, std::string>(AppSettings& record, const RecordStore& store)>;

// The shared sequence of the vocabulary edits: under the coordinator lock, edit a copy of its
// record and store it through the coordinator, then tell the pages. The record in force is the
// source, never the file, which may have gone or turned unreadable meanwhile.
Answer edit_custom_words(shell::coordinator::CoordinatorState& coordinator, framework::App& app, const RecordEdit& edit,
                         const std::string& success) {
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  auto& current = **guard;
  auto record = current->get_settings();
  const RecordStore store = [&current](const AppSettings& edited) { return current->update_settings(edited.clone()); };
  if (auto edited = edit(record, store); !edited) return forward_error(std::move(edited));
  if (auto sent = app.emit("settings-changed", settings_payload(record)); !sent)
    return std::unexpected(fmt::format("Failed to emit settings-changed event: {}", sent.error()));
  log::info(kTarget, "{}{}", kCommandTag, success);
  return Json(nullptr);
}

// Edits through the vocabulary manager, which puts the list into the record and stores it.
RecordEdit vocabulary_edit(std::string_view failure, std::function<AppResult<void>(services::VocabularyManager&)> change) {
  return [failure, change = std::move(change)](AppSettings& record, const RecordStore& store) -> Expected<void, std::string> {
    services::VocabularyManager vocabulary(record);
    if (auto changed = change(vocabulary); !changed) return failed(failure, changed.error());
    if (auto saved = vocabulary.save_to_settings(record, store); !saved) return failed("Failed to save settings", saved.error());
    return {};
  };
}

}  // namespace

Json history_entry(const managers::history::TranscriptionRecord& record) {
  Json entry = Json::object();
  entry["id"] = record.id;
  entry["text"] = record.text;
  // A row without a time the page can show is listed with a blank one.
  entry["timestamp"] =
      record.timestamp ? support::format_rfc3339(*record.timestamp, support::Rfc3339Offset::NumericUtc) : std::string();
  entry["audio_file_path"] = record.audio_file_path;
  entry["duration_ms"] = record.duration_ms;
  entry["language"] = optional_json(record.language);
  entry["saved"] = record.saved;
  entry["window_title"] = optional_json(record.window_title);
  entry["process_name"] = optional_json(record.process_name);
  entry["browser_url"] = optional_json(record.browser_url);
  return entry;
}

Answer get_history(std::optional<std::uint64_t> limit, std::optional<std::uint64_t> offset,
                   const ContentPlaces& places) {
  const std::uint64_t count = limit.value_or(kDefaultHistoryLimit);
  const std::uint64_t skip = offset.value_or(0);
  log::info(kTarget, "{}get_history called with limit: {}, offset: {}", kCommandTag, count, skip);
  auto history = open_history(places);
  if (!history) return forward_error(std::move(history));
  auto records = history->get_recent(count, skip);
  if (!records) {
    tell_if_damaged(*history);
    return failed("Failed to get history", records.error());
  }
  Json entries = Json::array();
  for (const auto& record : *records) entries.push_back(history_entry(record));
  log::info(kTarget, "{}Returning {} history entries", kCommandTag, entries.size());
  return entries;
}

Answer clear_history(framework::App& app, const ContentPlaces& places) {
  log::info(kTarget, "{}clear_history called", kCommandTag);
  auto history = open_history(places);
  if (!history) return forward_error(std::move(history));
  auto cleared = history->clear_all();
  if (!cleared) {
    tell_if_damaged(*history);
    return failed("Failed to clear history", cleared.error());
  }
  if (auto sent = app.emit("history-updated", Json(nullptr)); !sent)
    log::warn(kTarget, "Failed to emit history-updated after clear_history: {}", sent.error());
  log::info(kTarget, "{}Cleared {} history entries", kCommandTag, *cleared);
  return Json(*cleared);
}

Answer get_custom_words(shell::coordinator::CoordinatorState& coordinator) {
  log::info(kTarget, "{}get_custom_words called", kCommandTag);
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  return Json((**guard)->get_settings().custom_words);
}

Answer add_custom_word(shell::coordinator::CoordinatorState& coordinator, framework::App& app, const std::string& word) {
  // Bounded: logged before the vocabulary checks the word's length.
  log::info(kTarget, "{}add_custom_word called: {}", kCommandTag, support::log_value(word));
  return edit_custom_words(
      coordinator, app,
      vocabulary_edit("Failed to add word", [&](services::VocabularyManager& v) { return v.add_word(word); }),
      fmt::format("Custom word '{}' added successfully", support::log_value(word)));
}

Answer remove_custom_word(shell::coordinator::CoordinatorState& coordinator, framework::App& app, const std::string& word) {
  log::info(kTarget, "{}remove_custom_word called: {}", kCommandTag, support::log_value(word));
  return edit_custom_words(
      coordinator, app,
      vocabulary_edit("Failed to remove word", [&](services::VocabularyManager& v) { return v.remove_word(word); }),
      fmt::format("Custom word '{}' removed successfully", support::log_value(word)));
}

Answer update_custom_words(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                           std::vector<std::string> words) {
  log::info(kTarget, "{}update_custom_words called with {} words", kCommandTag, words.size());
  // Taken as sent: no trimming, no check, duplicates kept.
  const RecordEdit replace = [&](AppSettings& record, const RecordStore& store) -> Expected<void, std::string> {
    record.custom_words = std::move(words);
    if (auto saved = store(record); !saved) return failed("Failed to save settings", saved.error());
    return {};
  };
  return edit_custom_words(coordinator, app, replace, "Custom words updated successfully");
}

}  // namespace velloran::commands
