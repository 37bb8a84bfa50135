#pragma once
// The small pill beside the pointer while dictating: bars while recording, pulsing bars while
// recognising, a check mark when delivered. Its window runs on a thread of its own with a
// 16 ms timer; the five operations below only write the shared values and queue show, hide
// or move to that thread, so they never wait and never fail their caller. The window thread and
// the check-mark hides belong to the visualizer: stop_visualizer_thread joins them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "os/layered_window.h"
#include "support/clock.h"

namespace velloran::platform::windows {

enum class VisualizerState : std::uint8_t { Hidden = 0, Recording = 1, Processing = 2, Copied = 3 };

// The width the pill starts with and shrinks back to while hidden.
inline constexpr std::int32_t kVisualizerHiddenWidth = 70;

// Process-wide values, readable without a lock. The window: null until it exists.
extern std::atomic<std::shared_ptr<os::LayeredWindow>> VISUALIZER_HWND;
extern std::atomic<std::uint8_t> VISUALIZER_STATE;
extern std::atomic<std::int32_t> VISUALIZER_TARGET_WIDTH;
// Written only by the window thread.
extern std::atomic<std::int32_t> VISUALIZER_CURRENT_WIDTH;
extern std::atomic<std::uint32_t> VISUALIZER_STATE_GENERATION;
// Advanced once per drawn recording or processing frame.
extern std::atomic<std::uint32_t> VISUALIZER_FRAME_COUNTER;
// Device pixels per logical pixel: the pill is sized in logical pixels, as the desktop's other
// windows are. Set by the shell before start_visualizer_thread; 1 until then.
extern std::atomic<std::int32_t> VISUALIZER_SCALE;

// Starts a thread running the task, handing it the stop its waits watch; false when none starts.
using ThreadStarter = std::function<bool(std::function<void(std::stop_token)>)>;
// Runs the task on the visualizer's own threads, which stop_visualizer_thread wakes and joins;
// false after the stop, until the next configure_visualizer.
bool start_owned_visualizer_thread(std::function<void(std::stop_token)> task);

struct VisualizerEnvironment {
  std::shared_ptr<os::LayeredWindowHost> windows;
  support::Clock* clock = &support::SystemClock::instance();
  ThreadStarter start_hide_thread = start_owned_visualizer_thread;
  // The microphone level, 0.0 to 1.0, that the recording bars follow; silence when unset.
  std::function<float()> microphone_level;
};

// Set once at start, before start_visualizer_thread; a new environment may start a window again
// after a stop.
void configure_visualizer(VisualizerEnvironment environment);

void start_visualizer_thread();
// Ends the window's loop, wakes the pending check-mark hides without hiding, and joins their
// threads, waiting a few seconds at most. The stopped host runs no loop again: until the next
// configure_visualizer a start is refused with a warning, and a check mark goes at once. A
// second stop finds nothing to do.
void stop_visualizer_thread();
void set_visualizer_state(VisualizerState state);
// Ignored while the check mark is up, so it stays its full time.
void hide_visualizer();
void move_visualizer(std::int32_t x, std::int32_t y);
// The check mark, hidden 500 ms later unless another state came in between.
void show_copied_then_hide();

// One timer tick of the window thread.
void draw_visualizer_frame(os::LayeredWindow& window);

}  // namespace velloran::platform::windows
