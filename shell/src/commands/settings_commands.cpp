#include "commands/settings_commands.h"

#include <fmt/format.h>

#include "commands/command_log.h"
#include "commands/hotkey_text.h"
#include "coordinator/coordinator_lock.h"
#include "core/coordinator/coordinator.h"
#include "framework/app.h"
#include "settings/apply_setting.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/log_value.h"

namespace velloran::commands {

namespace {

constexpr std::string_view kTarget = "commands::settings_commands";
constexpr std::string_view kSettingsChanged = "settings-changed";

using framework::Answer;
using framework::Json;

std::unexpected<std::string> update_failed(const AppError& error) {
  return std::unexpected(fmt::format("Failed to update settings: {}", error.message()));
}

Expected<void, std::string> announce(framework::App& app, const settings::AppSettings& record) {
  if (auto sent = app.emit(kSettingsChanged, settings_payload(record)); !sent)
    return std::unexpected(fmt::format("Failed to emit settings-changed event: {}", sent.error()));
  return {};
}

}  // namespace

Json settings_payload(const settings::AppSettings& record) {
  return Json::parse(settings::AppSettings::to_page_json(record));
}

Answer get_settings(shell::coordinator::CoordinatorState& coordinator) {
  log::debug(kTarget, "{}get_settings called", kCommandTag);
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  return settings_payload((**guard)->get_settings());
}

Answer save_settings(shell::coordinator::CoordinatorState& coordinator, framework::App& app, settings::AppSettings record) {
  log::info(kTarget, "{}save_settings called", kCommandTag);
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  // The record's own rules are the coordinator's; whether the hook can read the hotkey is ours.
  if (auto hotkey = check_hotkey_text(record.hotkey); !hotkey) return update_failed(AppError::settings(hotkey.error()));
  if (auto stored = (**guard)->update_settings(record); !stored) return update_failed(stored.error());
  if (auto told = announce(app, record); !told) return forward_error(std::move(told));
  log::info(kTarget, "{}Settings saved and propagated to all services", kCommandTag);
  return Json(nullptr);
}

Answer update_setting(shell::coordinator::CoordinatorState& coordinator, framework::App& app, const std::string& key,
                      const Json& value, const StartupEntry& startup_entry) {
  // Bounded: the value is the page's, of any size, and is logged before it is checked. A key the
  // command does not take may carry anything (the vocabulary, which is private): its value is
  // not logged.
  if (settings::is_page_setting_key(key))
    log::info(kTarget, "{}update_setting called: key={}, value={}", kCommandTag, support::log_value(key),
              support::log_value(value.dump()));
  else
    log::info(kTarget, "{}update_setting called: key={}", kCommandTag, support::log_value(key));
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  auto& current = **guard;
  auto record = current->get_settings();
  const bool autostart_before = record.autostart;
  if (auto applied = settings::apply_setting(key, value, record, check_hotkey_text); !applied) return forward_error(std::move(applied));

  const bool entry_changes = key == "autostart";
  if (entry_changes) {
    if (auto written = startup_entry.set(record.autostart); !written) return forward_error(std::move(written));
  }
  if (auto stored = current->update_settings(record); !stored) {
    // The record stays as it was, and the entry follows the record.
    if (entry_changes) {
      if (auto restored = startup_entry.set(autostart_before); !restored)
        log::warn(kTarget, "Failed to restore the startup entry: {}", restored.error());
    }
    return update_failed(stored.error());
  }
  if (key == "model_path") current->model_chosen();
  if (auto told = announce(app, record); !told) return forward_error(std::move(told));
  log::info(kTarget, "{}Setting '{}' updated and propagated to all services", kCommandTag, key);
  return Json(nullptr);
}

Answer set_autopaste(shell::coordinator::CoordinatorState& coordinator, bool value) {
  log::info(kTarget, "{}set_autopaste called (legacy): {}", kCommandTag, value);
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  auto record = (**guard)->get_settings();
  record.auto_paste = value;
  if (auto stored = (**guard)->update_settings(record); !stored) return update_failed(stored.error());
  log::info(kTarget, "{}auto_paste updated via coordinator (legacy command)", kCommandTag);
  return Json(nullptr);
}

}  // namespace velloran::commands
