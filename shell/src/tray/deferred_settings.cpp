#include "tray/deferred_settings.h"

#include "coordinator/hotkey_runtime_ready.h"
#include "coordinator/hotkey_runtime_reset.h"
#include "support/log.h"
#include "support/option_text.h"
#include "tray/tray.h"

namespace velloran::shell::tray {

using coordinator::CoordinatorState;

namespace {

using namespace std::chrono_literals;

bool hotkeys_ready(const framework::AppHandle& app) {
  return coordinator::is_hotkey_runtime_ready(app->state<CoordinatorState>());
}

// The look-up and creation of the window happen on the main thread, one opening after the
// other: two waiting openings on workers would both find no window and both create one. The
// hook forgets its held keys first, here on the worker: it takes the coordinator lock.
void open_on_main(const framework::AppHandle& app, std::optional<std::string> tab, std::string_view failure) {
  if (auto coordinator = app->state<CoordinatorState>()) coordinator::reset_hotkey_runtime_state(*coordinator);
  auto queued = app->run_on_main([app, tab = std::move(tab), failure] {
    auto environment = app->state<TrayEnvironment>();
    if (!environment || !environment->open_settings_window_with_tab) {
      log::error(kLogTarget, "{}Settings window not available", failure);
      return;
    }
    if (auto opened = environment->open_settings_window_with_tab(app, tab); !opened)
      log::error(kLogTarget, "{}{}", failure, opened.error());
  });
  if (!queued) log::error(kLogTarget, "{}{}", failure, queued.error());
}

}  // namespace

void open_settings_when_hotkeys_ready(const framework::AppHandle& app, std::optional<std::string> tab,
                                      std::string_view failure) {
  // The readiness check takes the coordinator lock, which a recognition holds for seconds: a
  // task asks, and the main thread only opens the window.
  auto environment = app->state<TrayEnvironment>();
  support::Clock* clock = environment ? environment->clock : &support::SystemClock::instance();
  app->spawn([app, tab = std::move(tab), clock, failure] { open_settings_after_hotkey_ready(app, tab, *clock, failure); });
}

void open_settings_after_hotkey_ready(const framework::AppHandle& app, std::optional<std::string> tab,
                                      support::Clock& clock, std::string_view failure) {
  for (int attempt = 0; attempt < kHotkeyReadyChecks;) {
    ++attempt;
    if (hotkeys_ready(app)) {
      open_on_main(app, std::move(tab),
                   attempt == 1 ? failure : "Failed to open deferred settings window after hotkey readiness: ");
      return;
    }
    if (attempt == 1)
      log::info(kLogTarget,
                "Hotkey runtime is not ready yet (startup/hook/binding); deferring Settings open request (tab={})",
                support::option_text(tab));
    // At the application's end nothing opens any more.
    if (!clock.sleep_unless_stopped(120ms, app->task_stop())) return;
  }
  log::warn(kLogTarget, "Timed out waiting for hotkey readiness; opening settings window anyway (tab={})",
            support::option_text(tab));
  open_on_main(app, std::move(tab), "Failed to open settings window after readiness timeout: ");
}

}  // namespace velloran::shell::tray
