#include "ui_bridge.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "core/coordinator/cursor_cache.h"
#include "root/root_log_target.h"
#include "support/json_text.h"
#include "support/log.h"
#include "support/stoppable_threads.h"

namespace velloran::shell::ui_bridge {

using framework::AppHandle;
using framework::Json;
using framework::Window;
using core::UiState;
using platform::windows::VisualizerState;
using namespace std::chrono_literals;

std::atomic<std::uint64_t>& microphone_tooltip_generation() {
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

std::atomic<std::uint64_t>& missing_model_tooltip_generation() {
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

namespace {

// Woken hides end at once; the limit only keeps a stuck one from holding up the exit.
constexpr std::chrono::seconds kStopWait{2};

// Never destroyed, as the process ends with _exit: a hide still running then ends with it.
support::StoppableThreads& tooltip_hides() {
  static auto* threads = new support::StoppableThreads;
  return *threads;
}

struct WindowOfSlot {
  AppHandle app;
  std::shared_ptr<Window> window;
};

// The stored handle and the window of the label, cloned so the slot's lock is held only here.
Expected<WindowOfSlot, std::string> window_of_slot(std::string_view label) {
  auto slot = shell::app_handle_slot().lock();
  if (!slot) return std::unexpected(fmt::format("Failed to lock app handle: {}", slot.error().message()));
  if (!**slot) return std::unexpected(std::string("App handle not initialized"));
  AppHandle app = ***slot;
  auto window = app->get_window(label);
  if (!window) {
    std::string missing = fmt::format("{} window not found", label);
    missing[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(missing[0])));
    return std::unexpected(std::move(missing));
  }
  return WindowOfSlot{std::move(app), std::move(window)};
}

using MainThreadWork = std::function<void(const AppHandle&, const std::shared_ptr<Window>&)>;

// The look-up's failures as they are; a refused queue in the caller's words.
Expected<void, std::string> queue_for_window(std::string_view label, std::string_view queue_failure,
                                                  MainThreadWork work) {
  auto found = window_of_slot(label);
  if (!found) return forward_error(std::move(found));
  auto queued = found->app->run_on_main([found = *found, work = std::move(work)] { work(found.app, found.window); });
  if (!queued) return std::unexpected(fmt::format("{}{}", queue_failure, queued.error()));
  return {};
}

core::coordinator::CursorPosition pointer() { return core::coordinator::get_cached_cursor_position(); }

std::int32_t beside(std::int32_t coordinate) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{coordinate} + 10, kMax));
}

void cancel_pending_tooltip_hides() {
  ++microphone_tooltip_generation();
  ++missing_model_tooltip_generation();
}

void emit_hotkey_pressed(const AppHandle& app, UiState state, std::string_view phase) {
  if (auto emitted = app->emit("hotkey-pressed", Json(phase)); !emitted)
    log::warn(kRootLogTarget, "Failed to emit hotkey-pressed event for state '{}': {}", core::ui_state_name(state),
              emitted.error());
}

void show_overlay_for(UiState state, std::string_view overlay_state) {
  if (auto shown = show_overlay(overlay_state); !shown)
    log::warn(kRootLogTarget, "Failed to show overlay for state '{}': {}. Continuing without overlay.",
              core::ui_state_name(state), shown.error());
}

void hide_overlay_for(UiState state) {
  if (auto hidden = hide_overlay(); !hidden)
    log::warn(kRootLogTarget, "Failed to hide overlay for state '{}': {}. Continuing without overlay.",
              core::ui_state_name(state), hidden.error());
}

void update_overlay(UiState state) {
  switch (state) {
    case UiState::Recording: show_overlay_for(state, "recording"); return;
    case UiState::Processing: show_overlay_for(state, "transcribing"); return;
    case UiState::Idle:
    case UiState::Copied:
    case UiState::ErrorMicrophone:
    case UiState::ErrorMissingModel: hide_overlay_for(state); return;
    case UiState::HistoryUpdated: return;
  }
}

// Idle and copied end any tooltip at once; they differ in the line and the visualizer's step.
void end_tooltip(std::string_view flow_line, void (*visualizer_step)()) {
  cancel_pending_tooltip_hides();
  hide_tooltip();
  log::debug(kRootLogTarget, "{}", flow_line);
  visualizer_step();
}

void follow_pointer(VisualizerState visualizer) {
  const auto at = pointer();
  cancel_pending_tooltip_hides();
  hide_tooltip();
  platform::windows::move_visualizer(beside(at.x), beside(at.y));
  platform::windows::set_visualizer_state(visualizer);
}

// The two error states differ only in these.
struct ErrorTooltip {
  UiState state;
  std::atomic<std::uint64_t>& (*own_generation)();
  std::atomic<std::uint64_t>& (*other_generation)();
  std::chrono::milliseconds delay;
  std::string_view flow_line;
};

const ErrorTooltip kMicrophoneError{
    UiState::ErrorMicrophone, microphone_tooltip_generation, missing_model_tooltip_generation, 1400ms,
    "[tooltip-flow] Windows tooltip state: error-microphone -> tooltip error feedback"};
const ErrorTooltip kMissingModelError{
    UiState::ErrorMissingModel, missing_model_tooltip_generation, microphone_tooltip_generation, 1800ms,
    "[tooltip-flow] Windows tooltip state: error-missing-model -> tooltip error feedback"};

void show_error_tooltip(const ErrorTooltip& error, const TooltipDelay& delay) {
  const auto at = pointer();
  ++error.other_generation();
  log::debug(kRootLogTarget, "{}", error.flow_line);
  platform::windows::set_visualizer_state(VisualizerState::Hidden);
  const std::uint64_t shown_generation = ++error.own_generation();
  show_tooltip(at.x, at.y, core::ui_state_name(error.state));
  auto* clock = delay.clock;
  auto generation = error.own_generation;
  const bool started =
      delay.start_thread([clock, generation, shown_generation, wait = error.delay](std::stop_token stop) {
        if (clock->sleep_unless_stopped(wait, stop) && generation().load() == shown_generation) hide_tooltip();
      });
  // Without the timer the next non-error state hides the tooltip.
  if (!started)
    log::warn(kRootLogTarget, "Failed to start the delayed tooltip hide for state '{}'; it stays until the next state",
              core::ui_state_name(error.state));
}

Json missing_model_notification() {
  return Json{{"level", "error"},
              {"title", "Model Missing"},
              {"message", "Whisper model not found. Please download it in Settings."}};
}

void update_tooltip_and_visualizer(const AppHandle& app, UiState state, const TooltipDelay& delay) {
  namespace viz = platform::windows;
  switch (state) {
    case UiState::Recording: follow_pointer(VisualizerState::Recording); return;
    case UiState::Processing: follow_pointer(VisualizerState::Processing); return;
    case UiState::Idle:
      end_tooltip("[tooltip-flow] Windows tooltip state: idle -> hide_on_idle", viz::hide_visualizer);
      return;
    case UiState::Copied:
      end_tooltip("[tooltip-flow] Windows tooltip state: copied -> show_copied_feedback (500ms)",
                  viz::show_copied_then_hide);
      return;
    case UiState::ErrorMicrophone: show_error_tooltip(kMicrophoneError, delay); return;
    case UiState::ErrorMissingModel:
      if (auto emitted = app->emit("notification", missing_model_notification()); !emitted)
        log::error(kRootLogTarget, "Failed to emit notification event: {}", emitted.error());
      show_error_tooltip(kMissingModelError, delay);
      return;
    case UiState::HistoryUpdated:
      if (auto emitted = app->emit("history-updated", nullptr); !emitted)
        log::error(kRootLogTarget, "Failed to emit history-updated event: {}", emitted.error());
      return;
  }
}

// Limited to at most 1 first, so a level that is not a number gives 1.
float bar_level(float value) {
  const float at_most_one = std::isnan(value) ? 1.0f : std::min(value, 1.0f);
  return std::max(at_most_one, 0.0f);
}

// The shortest decimal of the 32-bit value, so the page reads 0.4 rather than its double widening.
Json f32_json(float value) { return Json(std::strtod(support::json_f32(value).c_str(), nullptr)); }

}  // namespace

bool start_owned_tooltip_hide(std::function<void(std::stop_token)> task) {
  return tooltip_hides().start(std::move(task)).has_value();
}

void stop_ui_bridge_threads() {
  if (!tooltip_hides().stop_within(kStopWait))
    log::warn(kRootLogTarget, "Tooltip hides still running after the stop; they end with the process");
  platform::windows::stop_visualizer_thread();
}

void ui_callback_bridge(const AppHandle& app, UiState state, const TooltipDelay& delay) {
  log::debug(kRootLogTarget, "UI state callback received: {}", core::ui_state_name(state));
  if (state == UiState::Recording) emit_hotkey_pressed(app, state, "start");
  if (state == UiState::Processing) emit_hotkey_pressed(app, state, "stop");
  update_overlay(state);
  update_tooltip_and_visualizer(app, state, delay);
}

void emit_mic_level(const AppHandle& app, float level) {
  constexpr std::array<float, 5> kBarWeights{0.8f, 1.1f, 1.4f, 1.1f, 0.8f};
  Json bars = Json::array();
  for (float weight : kBarWeights) bars.push_back(f32_json(bar_level(weight * level)));
  (void)app->emit("mic-level", bars);
}

Expected<void, std::string> show_overlay(std::string_view state) {
  return queue_for_window("overlay", "Failed to queue overlay show on main thread: ",
                          [state = std::string(state)](const AppHandle& app, const std::shared_ptr<Window>& window) {
                            show_overlay_on_main_thread(app, window, state);
                          });
}

Expected<void, std::string> hide_overlay() {
  return queue_for_window("overlay", "Failed to queue overlay hide on main thread: ", hide_overlay_on_main_thread);
}

void show_tooltip(std::int32_t x, std::int32_t y, std::string_view state) {
  log::debug(kRootLogTarget, "show_tooltip called: x={}, y={}, state={}", x, y, state);
  (void)queue_for_window("tooltip", "",
                         [x, y, state = std::string(state)](const AppHandle& app, const std::shared_ptr<Window>& window) {
                           show_tooltip_on_main_thread(app, window, x, y, state);
                         });
}

void hide_tooltip() {
  log::debug(kRootLogTarget, "hide_tooltip called");
  (void)queue_for_window("tooltip", "", hide_tooltip_on_main_thread);
}

void show_overlay_on_main_thread(const AppHandle& app, const std::shared_ptr<Window>& window, const std::string& state) {
  if (auto emitted = app->emit_held("overlay", "show-overlay", Json(state)); !emitted) {
    log::warn(kRootLogTarget, "Failed to emit show-overlay event on main thread: {}", emitted.error());
    return;
  }
  if (auto shown = window->show(); !shown)
    log::warn(kRootLogTarget, "Failed to show overlay window on main thread: {}", shown.error());
}

void hide_overlay_on_main_thread(const AppHandle& app, const std::shared_ptr<Window>& window) {
  if (auto emitted = app->emit_held("overlay", "hide-overlay", nullptr); !emitted)
    log::warn(kRootLogTarget, "Failed to emit hide-overlay event on main thread: {}", emitted.error());
  if (auto hidden = window->hide(); !hidden)
    log::warn(kRootLogTarget, "Failed to hide overlay window on main thread: {}", hidden.error());
}

void show_tooltip_on_main_thread(const AppHandle& app, const std::shared_ptr<Window>& window, std::int32_t x,
                                 std::int32_t y, const std::string& state) {
  if (auto placed = window->set_position({x, y}); !placed)
    log::warn(kRootLogTarget, "Failed to set tooltip position on main thread: {}", placed.error());
  if (auto emitted = app->emit_held("tooltip", "tooltip-state", Json(state)); emitted)
    log::debug(kRootLogTarget, "Tooltip state emitted successfully: {}", state);
  else
    log::warn(kRootLogTarget, "Failed to emit tooltip state on main thread: {}", emitted.error());
  (void)window->set_always_on_top(true);
  (void)window->set_skip_taskbar(true);
  if (auto shown = window->show(); !shown)
    log::warn(kRootLogTarget, "Failed to show tooltip on main thread: {}", shown.error());
}

void hide_tooltip_on_main_thread(const AppHandle& app, const std::shared_ptr<Window>& window) {
  (void)app->emit_held("tooltip", "tooltip-state", Json("recording"));
  if (auto hidden = window->hide(); !hidden)
    log::warn(kRootLogTarget, "Failed to hide tooltip on main thread: {}", hidden.error());
}

}  // namespace velloran::shell::ui_bridge
