#pragma once
// The coordinator's shared state: the current settings, read by copy and replaced as a whole
// through one validated operation, and the two flags that say where a dictation stands.

#include <atomic>
#include <functional>
#include <memory>

#include "errors.h"
#include "os/facilities.h"
#include "settings/app_settings.h"
#include "support/guarded.h"

namespace velloran::core::coordinator {

// How a new settings record is checked and persisted; tests put in their own.
struct SettingsStore {
  using Check = std::function<AppResult<void>(const settings::AppSettings&)>;
  Check validate;
  Check save;

  // AppSettings::validate and AppSettings::save on settings.json of the application-data
  // folder that the facilities point to.
  static SettingsStore settings_file(os::Facilities facilities);
};

using SharedSettings = std::shared_ptr<support::GuardedRw<settings::AppSettings>>;

// Held by transition() while it writes the phase's copies; the flags' setters require it, so a
// write beside it is a broken invariant.
class PhaseWriting {
 public:
  PhaseWriting();
  ~PhaseWriting();
  PhaseWriting(const PhaseWriting&) = delete;
  PhaseWriting& operator=(const PhaseWriting&) = delete;
  static void require_active();
};

class AppState {
 public:
  AppState(settings::AppSettings settings, SettingsStore store);

  // A full copy; callers never hold the lock.
  settings::AppSettings get_settings() const;

  // Validates, saves, then replaces the record; on a failure of either the record stays as it was.
  // Updates take turns under the coordinator lock, so the file and the record get the same one.
  AppResult<void> update_settings(settings::AppSettings settings);

  bool is_recording() const { return is_recording_.load(); }
  bool is_processing() const { return is_processing_.load(); }
  // Written only by transition(), under the coordinator lock.
  void set_recording(bool value) {
    PhaseWriting::require_active();
    is_recording_.store(value);
  }
  void set_processing(bool value) {
    PhaseWriting::require_active();
    is_processing_.store(value);
  }

  const SharedSettings& settings() const { return settings_; }

 private:
  SharedSettings settings_;
  std::atomic<bool> is_recording_{false};
  std::atomic<bool> is_processing_{false};
  SettingsStore store_;
};

}  // namespace velloran::core::coordinator
