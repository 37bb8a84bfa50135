#include "platform/windows/input_hooks.h"

#include <system_error>

#include "notifications.h"
#include "platform/windows/input_hooks_keys.h"
#include "platform/windows/input_hooks_slots.h"
#include "platform/windows/input_hooks_state.h"
#include "platform/windows/input_hooks_threads.h"
#include "settings/enums.h"
#include "support/log.h"

namespace velloran::platform::windows {

namespace {

template <typename F>
Expected<std::thread, std::string> spawn(F&& body) {
  try {
    return std::thread(std::forward<F>(body));
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Without the hook the hotkey does nothing, and nothing else on screen would say so.
void tell_hotkey_unavailable(std::string_view reason) {
  notifications::show_notification_or_log(
      "Error", fmt::format("The hotkey is not working ({}). Restart Velloran to try again.", reason));
}

// What a start that did not succeed reports, after waiting so long in all.
std::string startup_failure(const Expected<StartupResult, support::RecvTimeoutError>& report,
                            std::chrono::milliseconds waited) {
  if (report) return report->error();
  if (report.error() == support::RecvTimeoutError::Timeout)
    return fmt::format("Timed out waiting for input hook readiness ({}ms)", waited.count());
  return "Input hook startup channel disconnected unexpectedly";
}

}  // namespace

AppResult<std::unique_ptr<InputHookManager>> InputHookManager::create(const bus::EventBus& bus,
                                                                      std::shared_ptr<os::KeyboardHook> keyboard,
                                                                      support::Clock& clock,
                                                                      InputHookOptions options) {
  auto [sender, receiver] = HookSignalChannel::create();
  auto shared = std::make_shared<HookSharedState>(std::move(sender));
  try {
    // It runs until the last sender, held by the shared state, is gone.
    shared->dispatcher = std::jthread([signals = std::move(receiver), events = bus.sender()]() mutable {
      hook_event_dispatch_thread(std::move(signals), std::move(events));
    });
  } catch (const std::system_error& e) {
    return std::unexpected(AppError::platform(fmt::format("Failed to start input hook dispatcher thread: {}", e.what())));
  }
  return std::unique_ptr<InputHookManager>(new InputHookManager(std::move(shared), std::move(keyboard), clock, options));
}

InputHookManager::InputHookManager(std::shared_ptr<HookSharedState> shared, std::shared_ptr<os::KeyboardHook> keyboard,
                                   support::Clock& clock, InputHookOptions options)
    : shared_(std::move(shared)),
      stop_requested_(std::make_shared<std::atomic<bool>>(false)),
      is_running_(std::make_shared<std::atomic<bool>>(false)),
      hook_thread_id_(std::make_shared<std::atomic<std::uint32_t>>(0)),
      keyboard_(std::move(keyboard)),
      clock_(clock),
      options_(options) {}

InputHookManager::~InputHookManager() { (void)stop_hook(); }

AppResult<void> InputHookManager::initialize(const settings::AppSettings& settings) {
  log::info(kInputHooksTarget, "InputHookManager: Initializing with settings");
  if (auto applied = apply_hotkey(settings.hotkey, "initial hotkey"); !applied) return applied;
  set_recording_mode(settings.recording_mode);
  shared_->esc_cancel.store(true);
  log::info(kInputHooksTarget,
            "InputHookManager: Initialized with hotkey='{}', mode={}, advanced_triggers={}, esc_cancel={}, threshold={}ms",
            support::log_value(settings.hotkey), settings::log_name(settings.recording_mode), false, true, 300);
  return {};
}

AppResult<void> InputHookManager::update_configuration(const settings::AppSettings& settings) {
  log::info(kInputHooksTarget, "InputHookManager: Settings changed, updating configuration");
  if (auto applied = apply_hotkey(settings.hotkey, "main hotkey"); !applied) return applied;
  set_recording_mode(settings.recording_mode);
  log::info(kInputHooksTarget,
            "InputHookManager: Configuration updated (hotkey='{}', mode={}, advanced_triggers={}, esc_cancel={})",
            support::log_value(settings.hotkey), settings::log_name(settings.recording_mode), false, shared_->esc_cancel.load());
  return {};
}

AppResult<void> InputHookManager::apply_hotkey(const std::string& hotkey, std::string_view which) {
  if (set_main_hotkey(hotkey)) return {};
  log::error(kInputHooksTarget, "InputHookManager: Failed to set {} to '{}'", which, support::log_value(hotkey));
  // The error is logged where it is made and again by whoever reports it: bounded as well.
  return std::unexpected(AppError::platform(fmt::format("Failed to set {} to '{}'", which, support::log_value(hotkey))));
}

bool InputHookManager::set_main_hotkey(std::string_view text) {
  log::info(kInputHooksTarget, "InputHookManager: Attempting to set main hotkey to: '{}'", support::log_value(text));
  std::optional<ParsedHotkey> parsed = parse_hotkey(text);
  if (!parsed) {
    log::error(kInputHooksTarget, "InputHookManager: Failed to parse hotkey '{}'", support::log_value(text));
    return false;
  }
  log::info(kInputHooksTarget, "InputHookManager: Parsed hotkey '{}' -> modifiers: {}, key: {}, is_single_modifier: {}",
            support::log_value(text), parsed->modifiers, describe_key(parsed->key), parsed->is_single_modifier);
  *shared_->main_hotkey.lock_ignoring_poison() = *parsed;
  reset_runtime_state();
  log::info(kInputHooksTarget, "InputHookManager: Main hotkey successfully set to '{}'", support::log_value(text));
  return true;
}

void InputHookManager::clear_main_hotkey() {
  shared_->main_hotkey.lock_ignoring_poison()->reset();
  reset_runtime_state();
  log::info(kInputHooksTarget, "InputHookManager: Main hotkey cleared");
}

void InputHookManager::set_recording_mode(settings::RecordingMode mode) {
  auto stored = shared_->recording_mode.lock_ignoring_poison();
  log::info(kInputHooksTarget, "InputHookManager: Recording mode set to {}", settings::log_name(mode));
  *stored = mode;
}

void InputHookManager::reset_runtime_state() {
  shared_->clear_press();
  *shared_->modifier_state.lock_ignoring_poison() = ModifierState{};
}

bool InputHookManager::has_main_hotkey() const { return shared_->main_hotkey.lock_ignoring_poison()->has_value(); }
bool InputHookManager::is_running() const { return is_running_->load(); }
std::uint64_t InputHookManager::hotkey_press_count() const { return shared_->hotkey_press_count.load(); }
std::uint32_t InputHookManager::hook_thread_id() const { return hook_thread_id_->load(); }

AppResult<void> InputHookManager::start_monitoring() {
  log::info(kInputHooksTarget, "InputHookManager: Starting monitoring");
  if (auto started = start_hook(); !started) {
    tell_hotkey_unavailable(started.error().message());
    return std::unexpected(AppError::platform(fmt::format("Failed to start input hook: {}", started.error().message())));
  }
  return {};
}

AppResult<void> InputHookManager::stop_monitoring() {
  log::info(kInputHooksTarget, "InputHookManager: Stopping monitoring");
  if (auto stopped = stop_hook(); !stopped)
    return std::unexpected(AppError::platform(fmt::format("Failed to stop input hook: {}", stopped.error().message())));
  return {};
}

AppResult<void> InputHookManager::start_hook() {
  auto threads = threads_.lock_ignoring_poison();
  return start_locked(*threads);
}

AppResult<void> InputHookManager::stop_hook() {
  auto threads = threads_.lock_ignoring_poison();
  stop_locked(*threads);
  return {};
}

AppResult<void> InputHookManager::start_locked(HookThreads& threads) {
  if (is_running_->load()) return std::unexpected(AppError::platform("Input hook is already running"));
  // Threads left by a hook whose loop ended on its own are joined, not leaked. The workers are
  // looked at only without a watcher, which may be joining them.
  if (threads.late_start || threads.workers->hook || threads.workers->reconcile) stop_locked(threads);

  auto [startup_sender, startup_receiver] = StartupChannel::create();
  stop_requested_->store(false);
  threads.workers = std::make_shared<HookWorkers>();
  HookWorkers& workers = *threads.workers;
  std::shared_ptr<os::MessageLoop> loop = keyboard_->create_message_loop();
  workers.loop = loop;
  shared_->attach_loop(loop);

  auto hook = spawn([context = HookThreadContext{std::move(startup_sender), shared_, hook_thread_id_, is_running_,
                                                 keyboard_, std::move(loop), &clock_}]() mutable {
    keyboard_hook_thread(std::move(context));
  });
  if (!hook) {
    stop_locked(threads);
    return std::unexpected(AppError::platform(fmt::format("Failed to start keyboard hook thread: {}", hook.error())));
  }
  workers.hook = std::move(*hook);

  auto reconcile = spawn([context = ReconcileThreadContext{stop_requested_, is_running_, shared_, keyboard_, &clock_,
                                                           options_.reconcile_interval}]() mutable {
    modifier_reconcile_thread(std::move(context));
  });
  if (!reconcile) {
    stop_locked(threads);
    return std::unexpected(
        AppError::platform(fmt::format("Failed to start key-state reconciliation thread: {}", reconcile.error())));
  }
  workers.reconcile = std::move(*reconcile);

  auto report = startup_receiver.recv_timeout(options_.startup_timeout);
  if (report && *report) return {};
  if (!report && report.error() == support::RecvTimeoutError::Timeout) {
    // A loaded machine can take longer; the hook thread sets is_running itself once installed.
    log::warn(kInputHooksTarget, "Timed out waiting for input hook readiness ({}ms); it is taken into use once it is ready",
              options_.startup_timeout.count());
    coming_up_.store(true);
    auto late = spawn([this, receiver = std::move(startup_receiver), watched = threads.workers] {
      watch_late_start(receiver, *watched);
    });
    if (late) {
      threads.late_start = std::move(*late);
      return {};
    }
    coming_up_.store(false);
    log::error(kInputHooksTarget, "Failed to start the input hook readiness watch: {}", late.error());
  }
  std::string failure = startup_failure(report, options_.startup_timeout);
  stop_locked(threads);
  return std::unexpected(AppError::platform(std::move(failure)));
}

void InputHookManager::watch_late_start(const StartupChannel::Receiver& receiver, HookWorkers& workers) {
  auto report = receiver.recv_timeout(options_.late_startup_limit);
  coming_up_.store(false);
  if (stop_requested_->load() || (report && *report)) {
    if (!stop_requested_->load())
      log::info(kInputHooksTarget, "Input hook became ready after the startup wait; the hotkey works now");
    // Until the stop, which asks these threads to end.
    join(workers);
    return;
  }
  const std::string failure = startup_failure(report, options_.startup_timeout + options_.late_startup_limit);
  // Given up: no stop may ever come, so the threads of this start end here.
  request_stop(workers);
  join(workers);
  is_running_->store(false);
  hook_thread_id_->store(0);
  log::error(kInputHooksTarget, "Input hook did not come up: {}", failure);
  tell_hotkey_unavailable(failure);
}

void InputHookManager::request_stop(const HookWorkers& workers) {
  stop_requested_->store(true);
  shared_->notify_press_watchers();
  // The loop keeps a quit that comes before it runs, so the join cannot wait for ever.
  if (auto loop = workers.loop.lock()) loop->quit();
}

void InputHookManager::join(HookWorkers& workers) {
  for (auto* thread : {&workers.hook, &workers.reconcile}) {
    if (*thread && (*thread)->joinable()) (*thread)->join();
    thread->reset();
  }
}

void InputHookManager::stop_locked(HookThreads& threads) {
  request_stop(*threads.workers);
  hook_slots::remove_hook_handle();
  // A watcher of a late start joins the workers itself; the workers are touched only after it.
  if (threads.late_start) {
    if (threads.late_start->joinable()) threads.late_start->join();
    threads.late_start.reset();
  }
  join(*threads.workers);
  coming_up_.store(false);
  is_running_->store(false);
  hook_thread_id_->store(0);
}

bool InputHookManager::is_coming_up() const { return coming_up_.load() && !is_running_->load(); }

}  // namespace velloran::platform::windows
