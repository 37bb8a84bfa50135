#include "command_name.h"
#include "commands/command_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velloran::commands {
namespace {

// Written out here, apart from the table the code uses, so a typo there shows.
const char* const kExpectedNames[] = {
    "get_history", "get_settings", "get_platform", "hide_overlay", "set_autopaste", "save_settings",
    "reset_binding", "clear_history", "update_setting", "change_binding", "resume_binding", "get_model_path",
    "download_model", "get_app_version", "suspend_binding", "add_custom_word", "cancel_recording",
    "list_microphones", "get_custom_words", "get_runtime_state", "get_portable_mode", "check_permissions",
    "emit_notification", "get_log_file_path", "open_settings_file", "open_log_directory", "remove_custom_word",
    "get_selected_model", "set_selected_model", "list_output_devices", "emit_critical_error",
    "update_custom_words", "get_available_update", "get_available_models", "update_global_hotkey",
    "check_for_updates_now", "get_autostart_enabled", "change_recording_mode", "clear_available_update",
    "trigger_hotkey_fallback", "open_applications_folder", "export_diagnostics_bundle",
    "prepare_diagnostics_email", "debug_set_available_update", "open_microphone_preferences",
    "debug_set_missing_permissions", "request_microphone_permission", "open_accessibility_preferences",
    "request_accessibility_permission", "open_exported_diagnostics_folder"};

TEST(CommandNames, EveryCommandIsRecognisedAsItself) {
  std::set<CommandId> seen;
  for (const char* name : kExpectedNames) {
    auto id = recognise_command(name);
    ASSERT_TRUE(id.has_value()) << name;
    EXPECT_EQ(fixtures::command_name(*id), name);
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), kCommandCount);
}

TEST(CommandNames, NearMissesAreUnknown) {
  const std::string near_misses[] = {
      "get_historx",                       // last letter changed
      "xet_history",                       // first letter changed
      "get_hiStory",                       // a letter in the middle word
      "GET_HISTORY",                       // case
      "get",                               // 3 bytes
      "open_exported_diagnostics_folderx", // 33 bytes
      std::string(28, 'a'),                // a length no name has
      std::string(31, 'a'),
      std::string(40, 'a'),
      "open_exported_diagnostics_foldex",  // the last overlapping word differs
      "request_accessibility_permissiom",
      std::string("get_history\0", 12),    // a NUL inside
      "",
  };
  for (const auto& name : near_misses) EXPECT_FALSE(recognise_command(name).has_value()) << name;
}

}  // namespace
}  // namespace velloran::commands
