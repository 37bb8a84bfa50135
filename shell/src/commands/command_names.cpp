#include "commands/command_names.h"

#include <cstring>

namespace velloran::commands {

namespace {

constexpr std::array<std::string_view, kCommandCount> kNames = {
    "get_history",
    "clear_history",
    "get_custom_words",
    "add_custom_word",
    "remove_custom_word",
    "update_custom_words",
    "get_available_models",
    "get_selected_model",
    "set_selected_model",
    "get_model_path",
    "download_model",
    "get_settings",
    "save_settings",
    "update_setting",
    "set_autopaste",
    "get_available_update",
    "clear_available_update",
    "check_for_updates_now",
    "debug_set_available_update",
    "change_binding",
    "reset_binding",
    "suspend_binding",
    "resume_binding",
    "change_recording_mode",
    "trigger_hotkey_fallback",
    "update_global_hotkey",
    "emit_notification",
    "emit_critical_error",
    "hide_overlay",
    "get_app_version",
    "get_platform",
    "get_portable_mode",
    "get_runtime_state",
    "get_autostart_enabled",
    "list_microphones",
    "list_output_devices",
    "check_permissions",
    "request_microphone_permission",
    "request_accessibility_permission",
    "open_microphone_preferences",
    "open_accessibility_preferences",
    "open_applications_folder",
    "cancel_recording",
    "debug_set_missing_permissions",
    "open_settings_file",
    "get_log_file_path",
    "open_log_directory",
    "export_diagnostics_bundle",
    "prepare_diagnostics_email",
    "open_exported_diagnostics_folder",
};

constexpr std::size_t kShortest = 11;
constexpr std::size_t kLongest = 32;
constexpr std::size_t kMostPerLength = 5;

// The names of one length; built from the name table at compile time so the two never drift.
struct LengthBucket {
  std::array<std::uint8_t, kMostPerLength> ids{};
  std::uint8_t count = 0;
};

constexpr std::array<LengthBucket, kLongest + 1> make_buckets() {
  std::array<LengthBucket, kLongest + 1> buckets{};
  for (std::size_t id = 0; id < kNames.size(); ++id) {
    auto& bucket = buckets[kNames[id].size()];
    bucket.ids[bucket.count++] = static_cast<std::uint8_t>(id);
  }
  return buckets;
}

constexpr auto kBuckets = make_buckets();

static_assert([] {
  for (auto name : kNames)
    if (name.size() < kShortest || name.size() > kLongest) return false;
  for (const auto& bucket : kBuckets)
    if (bucket.count > kMostPerLength) return false;
  return true;
}());

std::uint64_t load_word(const char* at) noexcept {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Both texts hold n >= 8 bytes; the last word overlaps the one before it.
bool equal_by_words(const char* a, const char* b, std::size_t n) noexcept {
  std::uint64_t difference = load_word(a + n - 8) ^ load_word(b + n - 8);
  for (std::size_t at = 0; at + 8 < n; at += 8) difference |= load_word(a + at) ^ load_word(b + at);
  return difference == 0;
}

}  // namespace

const std::array<std::string_view, kCommandCount> kCommandNames = kNames;

std::optional<CommandId> recognise_command(std::string_view name) noexcept {
  const std::size_t n = name.size();
  if (n < kShortest || n > kLongest) return std::nullopt;
  const auto& bucket = kBuckets[n];
  for (std::uint8_t i = 0; i < bucket.count; ++i) {
    const std::uint8_t id = bucket.ids[i];
    if (equal_by_words(name.data(), kNames[id].data(), n)) return static_cast<CommandId>(id);
  }
  return std::nullopt;
}

}  // namespace velloran::commands
