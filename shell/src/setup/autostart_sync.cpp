#include "setup/autostart_sync.h"

#include "platform/windows/autostart.h"
#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::setup {

void sync_autostart(bool autostart_setting, const os::Facilities& facilities) {
  auto status = platform::windows::read_autostart_status(facilities);
  if (!status) {
    log::warn(kRootLogTarget, "Failed to read Windows autostart registry state during startup sync: {}", status.error());
    return;
  }
  const bool needs_repair = !status->enabled || !status->path_matches_current_exe || status->legacy;
  if (!autostart_setting || !needs_repair) return;
  log::info(kRootLogTarget,
            "Repairing Windows autostart registration (enabled={}, path_matches_current_exe={}, legacy={})",
            status->enabled, status->path_matches_current_exe, status->legacy);
  if (auto repaired = platform::windows::set_autostart(facilities, true); !repaired)
    log::warn(kRootLogTarget, "Failed to reconcile Windows autostart registration during startup sync: {}",
              repaired.error());
}

}  // namespace velloran::shell::setup
