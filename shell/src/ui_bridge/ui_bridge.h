#pragma once
// Turns the core's UI-state and level reports into what the user sees: events to the pages,
// the overlay and tooltip windows, and the visualizer beside the pointer. Reports arrive on
// the core's threads; events go out from there, window work is queued to the main thread and
// the visualizer is called directly. Nothing here waits for the main thread or fails its caller.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "root/app_handle_slot.h"
#include "core/ui_state.h"
#include "framework/app.h"
#include "platform/windows/visualizer.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::shell::ui_bridge {

// Bumped by every state that should cancel a pending delayed hide of that error's tooltip.
std::atomic<std::uint64_t>& microphone_tooltip_generation();
std::atomic<std::uint64_t>& missing_model_tooltip_generation();

// Runs a delayed tooltip hide on the bridge's own threads, which stop_ui_bridge_threads wakes
// and joins.
bool start_owned_tooltip_hide(std::function<void(std::stop_token)> task);

// How the delayed tooltip hides wait: the clock they sleep on and how their thread starts.
struct TooltipDelay {
  support::Clock* clock = &support::SystemClock::instance();
  platform::windows::ThreadStarter start_thread = start_owned_tooltip_hide;
};

// The UI-state callback; `app` is the handle the callback was installed with.
void ui_callback_bridge(const framework::AppHandle& app, core::UiState state, const TooltipDelay& delay = {});
// The level callback: five bars derived from one level, sent as "mic-level". No lock, no log.
void emit_mic_level(const framework::AppHandle& app, float level);

// For the exit, once no more states are reported: wakes the pending tooltip hides without
// hiding, stops the visualizer, and joins their threads, waiting a few seconds at most. A
// second call finds nothing to do.
void stop_ui_bridge_threads();

// The window functions take the handle from app_handle_slot.
Expected<void, std::string> show_overlay(std::string_view state);
// Also the page command of the same name.
Expected<void, std::string> hide_overlay();
void show_tooltip(std::int32_t x, std::int32_t y, std::string_view state);
void hide_tooltip();

// The queued halves, run on the main thread.
void show_overlay_on_main_thread(const framework::AppHandle& app, const std::shared_ptr<framework::Window>& window,
                                 const std::string& state);
void hide_overlay_on_main_thread(const framework::AppHandle& app, const std::shared_ptr<framework::Window>& window);
void show_tooltip_on_main_thread(const framework::AppHandle& app, const std::shared_ptr<framework::Window>& window,
                                 std::int32_t x, std::int32_t y, const std::string& state);
void hide_tooltip_on_main_thread(const framework::AppHandle& app, const std::shared_ptr<framework::Window>& window);

}  // namespace velloran::shell::ui_bridge
