#include "setup/startup_decision.h"

#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::setup {

StartupDecision decide_startup(const settings::AppSettings& settings) {
  using Outcome = StartupDecision::Outcome;
  if (!settings.onboarding_completed) {
    log::info(kRootLogTarget, "Startup Decision: SHOW ONBOARDING");
    return {Outcome::ShowOnboarding, ""};
  }
  if (settings.start_hidden) {
    StartupDecision decision{Outcome::StartHidden, "start_hidden=true, onboarding_completed=true"};
    log::info(kRootLogTarget, "Startup Decision: START HIDDEN (Reason: {})", decision.reason);
    return decision;
  }
  StartupDecision decision{Outcome::ShowSettings, "start_hidden=false, onboarding_completed=true"};
  log::info(kRootLogTarget, "Startup Decision: SHOW SETTINGS (Reason: {}) [deferred until hotkeys are ready]",
            decision.reason);
  return decision;
}

}  // namespace velloran::shell::setup
