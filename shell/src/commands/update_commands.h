#pragma once
// The one available update of the running process: found on a schedule or when the user asks,
// stored for the tray and the pages, and announced once per version (page event, in-app
// notification, toast). Installing is the settings page's own work through the updater plug-in.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/update_services.h"
#include "coordinator/coordinator_state.h"
#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/responder.h"
#include "support/clock.h"
#include "support/expected.h"
#include "support/guarded.h"

// Declared only: the update commands are rebuilt with the updater's signature code only where
// they call it.
namespace velloran::framework::updater {
struct UpdaterConfig;
struct UpdaterEnvironment;
}  // namespace velloran::framework::updater

namespace velloran::commands {

inline constexpr std::string_view kUpdateLogTarget = "commands::update_commands";

inline constexpr std::chrono::seconds UPDATE_FIRST_DELAY{45};
inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{21600};

struct UpdateInfo {
  std::string current_version;
  std::string version;
  // "2026-12-01 10:30:00 +01:00"
  std::optional<std::string> date;
  std::optional<std::string> body;
  bool operator==(const UpdateInfo&) const = default;
};

// All four keys in this order; an absent date or body is null.
framework::Json to_json(const UpdateInfo& info);
UpdateInfo update_info_from(const framework::updater::Update& update);

// The real updater of the application context's settings.
UpdaterFactory framework_updater_factory(framework::updater::UpdaterConfig config,
                                         framework::updater::UpdaterEnvironment environment);

// --- The two process-wide slots, each behind its own lock, never held together ---
support::Guarded<std::optional<UpdateInfo>>& update_state_slot();
support::Guarded<std::optional<std::string>>& last_notified_update_version_slot();

Expected<std::optional<UpdateInfo>, std::string> read_update_state();
// Replaces the stored update; forget_last_notified also empties the last announced version.
Expected<void, std::string> store_update_state(std::optional<UpdateInfo> info, bool forget_last_notified);
void emit_update_cleared(const framework::AppHandle& app);

// One check: stores what it finds, refreshes the tray and announces a version not announced yet.
Expected<std::optional<UpdateInfo>, std::string> check_for_updates(const framework::AppHandle& app,
                                                                        const UpdateServices& services);
// Whether a scheduled pass checks: not portable, the coordinator at hand and check_updates on.
bool update_check_precondition(shell::coordinator::CoordinatorState& coordinator, const UpdateServices& services);

// Setup calls it once, with the app's task_stop(): the schedule ends at the application's end.
void start_auto_update_checker(const framework::AppHandle& app, std::shared_ptr<shell::coordinator::CoordinatorState> coordinator,
                               UpdateServices services, std::stop_token stop);
// 45 s, then a pass every 21600 s counted from the end of the previous one, skipped or not;
// a stop ends the wait at once.
void scheduled_update_check(const framework::AppHandle& app, const std::shared_ptr<shell::coordinator::CoordinatorState>& coordinator,
                            const UpdateServices& services, const std::stop_token& stop);

// --- Commands ---
framework::Answer check_for_updates_now(const framework::AppHandle& app, const UpdateServices& services);
framework::Answer get_available_update();
framework::Answer clear_available_update(const framework::AppHandle& app, const UpdateServices& services);
framework::Answer debug_set_available_update();

}  // namespace velloran::commands
