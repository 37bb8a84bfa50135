#pragma once
// The hotkey runtime: the parsed main hotkey and recording mode, the flags shared with the
// coordinator and the hook procedure, and the lifecycle of the keyboard hook and its threads.
// Every operation may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bus/event_bus.h"
#include "errors.h"
#include "os/keyboard_hook.h"
#include "platform/windows/input_hooks_phase.h"
#include "platform/windows/input_hooks_startup.h"
#include "settings/app_settings.h"
#include "support/clock.h"
#include "support/guarded.h"

namespace velloran::fixtures {
struct InputHookAccess;
}  // namespace velloran::fixtures

namespace velloran::platform::windows {

// The hook's own state, kept in this folder; callers hold the manager alone.
struct HookSharedState;

struct InputHookOptions {
  // How long start_hook waits for the hook thread to report. A hook still coming up then is
  // taken into use whenever it does; one that has not within the late limit is given up, its
  // threads ended, and told to the user.
  std::chrono::milliseconds startup_timeout{2000};
  std::chrono::milliseconds late_startup_limit{30000};
  std::chrono::milliseconds reconcile_interval{20};
};

class InputHookManager {
 public:
  // Starts the dispatcher, which keeps a sending end of the bus until the manager is gone. Fails
  // only when the thread cannot be started. The clock must outlive the manager; the
  // reconciliation thread sleeps through it, so a hand-moved clock would make it spin.
  static AppResult<std::unique_ptr<InputHookManager>> create(const bus::EventBus& bus,
                                                             std::shared_ptr<os::KeyboardHook> keyboard,
                                                             support::Clock& clock,
                                                             InputHookOptions options = {});
  // Stops the hook first.
  ~InputHookManager();
  InputHookManager(const InputHookManager&) = delete;
  InputHookManager& operator=(const InputHookManager&) = delete;

  AppResult<void> initialize(const settings::AppSettings& settings);
  // Changes what the running hook reacts to; the hook is not restarted.
  AppResult<void> update_configuration(const settings::AppSettings& settings);

  // False, with the stored hotkey unchanged, when the text does not parse.
  bool set_main_hotkey(std::string_view text);
  void clear_main_hotkey();
  void set_recording_mode(settings::RecordingMode mode);
  // Idle, no press time, all live modifiers up; the coordinator's flags and the count stay.
  void reset_runtime_state();

  bool has_main_hotkey() const;
  bool is_running() const;
  std::uint64_t hotkey_press_count() const;
  std::uint32_t hook_thread_id() const;
  // After a start that succeeded: the hook missed the startup wait and is taken into use once
  // it is ready.
  bool is_coming_up() const;

  AppResult<void> start_monitoring();
  AppResult<void> stop_monitoring();
  AppResult<void> start_hook();
  // Never fails.
  AppResult<void> stop_hook();

  // The dictation workflows' view: the phase Escape guards and its cancel request.
  DictationHooks dictation_hooks() const { return DictationHooks(shared_); }

 private:
  // Tests reach the whole state through it.
  friend struct fixtures::InputHookAccess;
  // The threads of one start. The loop is held by the hook thread alone, so it goes with it.
  struct HookWorkers {
    std::optional<std::thread> hook;
    std::optional<std::thread> reconcile;
    std::weak_ptr<os::MessageLoop> loop;
  };
  struct HookThreads {
    std::shared_ptr<HookWorkers> workers = std::make_shared<HookWorkers>();
    // Waits for the report of a hook that missed the startup wait; from then on it joins the
    // workers, and ends them itself when the hook does not come up.
    std::optional<std::thread> late_start;
  };

  InputHookManager(std::shared_ptr<HookSharedState> shared, std::shared_ptr<os::KeyboardHook> keyboard,
                   support::Clock& clock, InputHookOptions options);
  // set_main_hotkey, with the failure logged and returned as "Failed to set <which> to '<text>'".
  AppResult<void> apply_hotkey(const std::string& hotkey, std::string_view which);
  AppResult<void> start_locked(HookThreads& threads);
  void stop_locked(HookThreads& threads);
  // Asks both threads of a start to end; the join is separate so that a watcher can wait for a
  // hook that came up late without stopping it.
  void request_stop(const HookWorkers& workers);
  static void join(HookWorkers& workers);
  void watch_late_start(const StartupChannel::Receiver& receiver, HookWorkers& workers);

  std::shared_ptr<HookSharedState> shared_;
  std::shared_ptr<std::atomic<bool>> stop_requested_;
  std::shared_ptr<std::atomic<bool>> is_running_;
  std::shared_ptr<std::atomic<std::uint32_t>> hook_thread_id_;
  std::shared_ptr<os::KeyboardHook> keyboard_;
  support::Clock& clock_;
  InputHookOptions options_;
  std::atomic<bool> coming_up_{false};
  // Starts and stops run one at a time.
  support::Guarded<HookThreads> threads_;
};

}  // namespace velloran::platform::windows
