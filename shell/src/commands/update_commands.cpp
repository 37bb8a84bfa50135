#include "commands/update_commands.h"

#include <fmt/format.h>

#include <utility>

#include "commands/command_log.h"
#include "coordinator/coordinator_lock.h"
#include "core/coordinator/coordinator.h"
#include "framework/app.h"
#include "framework/updater/updater.h"
#include "notifications.h"
#include "notifications/notifications.h"
#include "settings/app_settings.h"
#include "support/log.h"

namespace velloran::commands {

namespace {

using framework::Answer;
using framework::Json;

constexpr std::string_view kUpdateTitle = "Update available";

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

bool portable(const UpdateServices& services) { return services.is_portable_mode && services.is_portable_mode(); }

void refresh_tray(const framework::AppHandle& app, const UpdateServices& services) {
  if (services.refresh_tray_state) services.refresh_tray_state(app);
}

Expected<void, std::string> show_toast(const UpdateServices& services, std::string_view message) {
  if (services.show_toast) return services.show_toast(kUpdateTitle, message);
  return notifications::show_notification_forward(kUpdateTitle, message);
}

// Takes the version as announced unless it already was; a poisoned lock announces anyway.
bool claim_announcement(const std::string& version) {
  auto last = last_notified_update_version_slot().lock();
  if (!last) return true;
  if (**last == version) return false;
  **last = version;
  return true;
}

void announce(const framework::AppHandle& app, const UpdateInfo& info, const UpdateServices& services) {
  const std::string message = fmt::format("Version {} is available. Open Settings > General to install it.", info.version);
  if (auto sent = app->emit("update-available", to_json(info)); !sent) {
    log::warn(kUpdateLogTarget, "Failed to emit update-available event: {}", sent.error());
  }
  shell::notifications::notify_info(app, std::string(kUpdateTitle), message);
  log::info(kUpdateLogTarget, "Attempting native update notification for {} -> {}", info.current_version, info.version);
  if (auto shown = show_toast(services, message); !shown) {
    log::warn(kUpdateLogTarget, "Failed to show native update notification: {}", shown.error());
  }
}

// Nothing to offer: forget the stored update and the announced version, and tell the pages.
Expected<void, std::string> clear_found_nothing(const framework::AppHandle& app) {
  if (auto stored = store_update_state(std::nullopt, true); !stored) return stored;
  emit_update_cleared(app);
  return {};
}

Answer to_answer(const Expected<std::optional<UpdateInfo>, std::string>& result) {
  if (!result) return forward_error(result);
  return *result ? to_json(**result) : Json(nullptr);
}

}  // namespace

Json to_json(const UpdateInfo& info) {
  return Json{{"current_version", info.current_version},
              {"version", info.version},
              {"date", optional_text(info.date)},
              {"body", optional_text(info.body)}};
}

UpdateInfo update_info_from(const framework::updater::Update& update) {
  return UpdateInfo{update.current_version, update.version,
                    update.date ? std::optional(update.date->text()) : std::nullopt, update.body};
}

UpdaterFactory framework_updater_factory(framework::updater::UpdaterConfig config,
                                         framework::updater::UpdaterEnvironment environment) {
  return [config = std::move(config),
          environment = std::move(environment)](const framework::AppHandle&) -> Expected<UpdateCheck, std::string> {
    auto built = framework::updater::Updater::create(config, environment);
    if (!built) return forward_error(std::move(built));
    auto updater = std::make_shared<const framework::updater::Updater>(std::move(*built));
    return UpdateCheck([updater] { return updater->check(); });
  };
}

support::Guarded<std::optional<UpdateInfo>>& update_state_slot() {
  static support::Guarded<std::optional<UpdateInfo>> slot;
  return slot;
}

support::Guarded<std::optional<std::string>>& last_notified_update_version_slot() {
  static support::Guarded<std::optional<std::string>> slot;
  return slot;
}

Expected<std::optional<UpdateInfo>, std::string> read_update_state() {
  auto stored = update_state_slot().lock();
  if (!stored) return std::unexpected(fmt::format("Failed to read update state: {}", stored.error().message()));
  return **stored;
}

Expected<void, std::string> store_update_state(std::optional<UpdateInfo> info, bool forget_last_notified) {
  {
    auto stored = update_state_slot().lock();
    if (!stored) return std::unexpected(fmt::format("Failed to store update state: {}", stored.error().message()));
    **stored = std::move(info);
  }
  if (forget_last_notified) {
    if (auto last = last_notified_update_version_slot().lock()) (*last)->reset();
  }
  return {};
}

void emit_update_cleared(const framework::AppHandle& app) {
  if (auto sent = app->emit("update-cleared", nullptr); !sent) {
    log::warn(kUpdateLogTarget, "Failed to emit update-cleared event: {}", sent.error());
  }
}

Expected<std::optional<UpdateInfo>, std::string> check_for_updates(const framework::AppHandle& app,
                                                                        const UpdateServices& services) {
  if (portable(services)) {
    if (auto cleared = clear_found_nothing(app); !cleared) return forward_error(cleared);
    return std::nullopt;
  }
  auto updater = services.make_updater ? services.make_updater(app)
                                       : std::unexpected(std::string("no updater is configured"));
  if (!updater) return std::unexpected(fmt::format("Failed to create updater: {}", updater.error()));
  auto found = (*updater)();
  if (!found) return std::unexpected(fmt::format("Update check failed: {}", found.error()));

  if (!found->has_value()) {
    if (auto cleared = clear_found_nothing(app); !cleared) return forward_error(cleared);
    refresh_tray(app, services);
    return std::nullopt;
  }
  const bool announcing = claim_announcement((*found)->version);
  UpdateInfo info = update_info_from(**found);
  if (auto stored = store_update_state(info, false); !stored) return forward_error(stored);
  refresh_tray(app, services);
  if (announcing) announce(app, info, services);
  return info;
}

bool update_check_precondition(shell::coordinator::CoordinatorState& coordinator, const UpdateServices& services) {
  if (portable(services)) return false;
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard || !**guard) {
    log::warn(kUpdateLogTarget, "Skipping scheduled update check because coordinator is unavailable: {}",
              guard ? std::string("the coordinator is not initialized") : guard.error());
    return false;
  }
  return (**guard)->get_settings().check_updates;
}

void start_auto_update_checker(const framework::AppHandle& app, std::shared_ptr<shell::coordinator::CoordinatorState> coordinator,
                               UpdateServices services, std::stop_token stop) {
  if (portable(services)) {
    log::info(kUpdateLogTarget, "Skipping auto update checker in portable mode");
    return;
  }
  if (!services.clock) {
    log::error(kUpdateLogTarget, "Auto update checker not started: no clock to wait on");
    return;
  }
  app->spawn([app, coordinator = std::move(coordinator), services = std::move(services), stop = std::move(stop)] {
    scheduled_update_check(app, coordinator, services, stop);
  });
}

void scheduled_update_check(const framework::AppHandle& app, const std::shared_ptr<shell::coordinator::CoordinatorState>& coordinator,
                            const UpdateServices& services, const std::stop_token& stop) {
  if (!services.clock->sleep_unless_stopped(UPDATE_FIRST_DELAY, stop)) return;
  do {
    if (update_check_precondition(*coordinator, services)) {
      if (auto checked = check_for_updates(app, services); !checked) {
        log::warn(kUpdateLogTarget, "Scheduled update check failed: {}", checked.error());
      }
    }
  } while (services.clock->sleep_unless_stopped(UPDATE_CHECK_INTERVAL, stop));
}

Answer check_for_updates_now(const framework::AppHandle& app, const UpdateServices& services) {
  log::info(kUpdateLogTarget, "{}check_for_updates_now called", kCommandTag);
  return to_answer(check_for_updates(app, services));
}

Answer get_available_update() { return to_answer(read_update_state()); }

Answer clear_available_update(const framework::AppHandle& app, const UpdateServices& services) {
  log::info(kUpdateLogTarget, "{}clear_available_update called", kCommandTag);
  if (auto stored = store_update_state(std::nullopt, false); !stored) return forward_error(stored);
  emit_update_cleared(app);
  refresh_tray(app, services);
  return Json(nullptr);
}

Answer debug_set_available_update() {
  return std::unexpected(std::string("debug_set_available_update is only available in debug builds"));
}

}  // namespace velloran::commands
