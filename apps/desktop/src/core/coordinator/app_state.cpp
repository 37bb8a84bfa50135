#include "core/coordinator/app_state.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "support/invariant.h"
#include "support/log.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = "core::app_state";

thread_local int phase_writes_open = 0;

// The lock is held only for a copy or a replacement, so a poisoned one means the process
// is already broken; carrying on could act on a half-written record.
[[noreturn]] void settings_lock_poisoned() {
  log::error(kTarget, "Settings lock poisoned");
  log::flush();
  fmt::print(stderr, "Settings lock poisoned\n");
  std::fflush(stderr);
  std::abort();
}
}  // namespace

PhaseWriting::PhaseWriting() { ++phase_writes_open; }
PhaseWriting::~PhaseWriting() { --phase_writes_open; }

void PhaseWriting::require_active() {
  VELLORAN_INVARIANT(phase_writes_open > 0, "the dictation phase is written beside transition()");
}

SettingsStore SettingsStore::settings_file(os::Facilities facilities) {
  return {
      .validate = &settings::AppSettings::validate,
      .save = [facilities = std::move(facilities)](const settings::AppSettings& settings) {
        return settings::AppSettings::save(settings, *facilities.environment, *facilities.process,
                                           *facilities.file_trust);
      },
  };
}

AppState::AppState(settings::AppSettings settings, SettingsStore store)
    : settings_(std::make_shared<support::GuardedRw<settings::AppSettings>>(std::move(settings))),
      store_(std::move(store)) {}

settings::AppSettings AppState::get_settings() const {
  auto guard = settings_->read();
  if (!guard) settings_lock_poisoned();
  return **guard;
}

AppResult<void> AppState::update_settings(settings::AppSettings settings) {
  if (auto valid = store_.validate(settings); !valid) return valid;
  // A record the file did not take is not put in force: what runs is what the next start reads.
  if (auto saved = store_.save(settings); !saved) return saved;
  auto guard = settings_->write();
  if (!guard) settings_lock_poisoned();
  **guard = std::move(settings);
  return {};
}

}  // namespace velloran::core::coordinator
