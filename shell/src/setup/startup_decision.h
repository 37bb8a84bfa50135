#pragma once
// The first window the user sees, decided from the settings read at start.

#include <string>

#include "settings/app_settings.h"

namespace velloran::shell::setup {

struct StartupDecision {
  enum class Outcome { ShowOnboarding, ShowSettings, StartHidden };
  Outcome outcome;
  // For the log; empty for onboarding.
  std::string reason;
  bool operator==(const StartupDecision&) const = default;
};

// Logs the decision.
StartupDecision decide_startup(const settings::AppSettings& settings);

}  // namespace velloran::shell::setup
