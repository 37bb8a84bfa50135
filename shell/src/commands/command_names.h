#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velloran::commands {

// The program's own commands; every other name is left to the framework.
enum class CommandId : std::uint8_t {
  get_history,
  clear_history,
  get_custom_words,
  add_custom_word,
  remove_custom_word,
  update_custom_words,
  get_available_models,
  get_selected_model,
  set_selected_model,
  get_model_path,
  download_model,
  get_settings,
  save_settings,
  update_setting,
  set_autopaste,
  get_available_update,
  clear_available_update,
  check_for_updates_now,
  debug_set_available_update,
  change_binding,
  reset_binding,
  suspend_binding,
  resume_binding,
  change_recording_mode,
  trigger_hotkey_fallback,
  update_global_hotkey,
  emit_notification,
  emit_critical_error,
  hide_overlay,
  get_app_version,
  get_platform,
  get_portable_mode,
  get_runtime_state,
  get_autostart_enabled,
  list_microphones,
  list_output_devices,
  check_permissions,
  request_microphone_permission,
  request_accessibility_permission,
  open_microphone_preferences,
  open_accessibility_preferences,
  open_applications_folder,
  cancel_recording,
  debug_set_missing_permissions,
  open_settings_file,
  get_log_file_path,
  open_log_directory,
  export_diagnostics_bundle,
  prepare_diagnostics_email,
  open_exported_diagnostics_folder,
};

inline constexpr std::size_t kCommandCount = 50;

// The wire name of each command, indexed by CommandId.
extern const std::array<std::string_view, kCommandCount> kCommandNames;

// Exact, case-sensitive recognition: one branch on the length, then whole-name word
// comparisons. Allocates nothing and hashes nothing.
std::optional<CommandId> recognise_command(std::string_view name) noexcept;

}  // namespace velloran::commands
