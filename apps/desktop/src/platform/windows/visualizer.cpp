#include "platform/windows/visualizer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/windows/visualizer_bars.h"
#include "platform/windows/visualizer_drawing.h"
#include "support/log.h"
#include "support/stoppable_threads.h"

namespace velloran::platform::windows {

std::atomic<std::shared_ptr<os::LayeredWindow>> VISUALIZER_HWND;
std::atomic<std::uint8_t> VISUALIZER_STATE{0};
std::atomic<std::int32_t> VISUALIZER_TARGET_WIDTH{kVisualizerHiddenWidth};
std::atomic<std::int32_t> VISUALIZER_CURRENT_WIDTH{kVisualizerHiddenWidth};
std::atomic<std::uint32_t> VISUALIZER_STATE_GENERATION{0};
std::atomic<std::uint32_t> VISUALIZER_FRAME_COUNTER{0};
std::atomic<std::int32_t> VISUALIZER_SCALE{1};

namespace {

constexpr std::string_view kTarget = "marvolen::platform::windows::visualizer";
constexpr std::chrono::milliseconds kCopiedShownFor{500};
// A loop told to end does so at its next wake; a window thread caught in Xlib when the display
// went is left to end with the process.
constexpr std::chrono::seconds kStopWait{2};

std::int32_t scale() { return std::max<std::int32_t>(1, VISUALIZER_SCALE); }

std::int32_t target_width(VisualizerState state) {
  switch (state) {
    case VisualizerState::Hidden: return kVisualizerHiddenWidth;
    case VisualizerState::Recording: return 80;
    case VisualizerState::Processing:
    case VisualizerState::Copied: return 36;
  }
  return kVisualizerHiddenWidth;
}

// Every change of state, generation and visibility happens under this lock, so the delayed
// hide's check and its hide are one step against the setters, and the window sees the
// show and hide requests in the order of the states.
std::mutex& transition_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct Slot {
  std::mutex mutex;
  VisualizerEnvironment environment;
  // The host the window thread was started on, for the stop to end its loop.
  std::shared_ptr<os::LayeredWindowHost> window_host;
  // Set by the stop, cleared by a new environment.
  bool stopped = false;
};
Slot& environment_slot() {
  static Slot slot;
  return slot;
}
VisualizerEnvironment environment() {
  std::lock_guard lock(environment_slot().mutex);
  return environment_slot().environment;
}

// The window thread and the hides. Never destroyed, as the process ends with _exit: a thread
// still running then ends with it.
support::StoppableThreads& visualizer_threads() {
  static auto* threads = new support::StoppableThreads;
  return *threads;
}

// Read on every recording frame: only the level is taken, not a copy of the whole environment.
float microphone_level() {
  std::lock_guard lock(environment_slot().mutex);
  const auto& level = environment_slot().environment.microphone_level;
  return level ? level() : 0.0f;
}

// Called with the transition lock held.
void enter(VisualizerState state) {
  VISUALIZER_STATE = static_cast<std::uint8_t>(state);
  VISUALIZER_TARGET_WIDTH = target_width(state);
  if (auto window = VISUALIZER_HWND.load()) {
    if (state == VisualizerState::Hidden)
      window->hide();
    else
      window->show_no_activate();
  }
}

void hide_if_still_copied(std::uint32_t generation) {
  std::lock_guard lock(transition_mutex());
  if (VISUALIZER_STATE_GENERATION != generation ||
      VISUALIZER_STATE != static_cast<std::uint8_t>(VisualizerState::Copied))
    return;
  ++VISUALIZER_STATE_GENERATION;
  enter(VisualizerState::Hidden);
}

void window_unavailable(std::string_view reason) {
  static std::once_flag logged;
  std::call_once(logged, [&] { log::warn(kTarget, "Visualizer window unavailable: {}", reason); });
}

}  // namespace

bool start_owned_visualizer_thread(std::function<void(std::stop_token)> task) {
  // Under the slot's lock, as the window's start: a hide begun after the stop's mark is refused.
  std::lock_guard lock(environment_slot().mutex);
  return !environment_slot().stopped && visualizer_threads().start(std::move(task)).has_value();
}

void configure_visualizer(VisualizerEnvironment configured) {
  std::lock_guard lock(environment_slot().mutex);
  environment_slot().environment = std::move(configured);
  environment_slot().stopped = false;
}

void start_visualizer_thread() {
  auto& slot = environment_slot();
  // Held until the thread has started and its host is noted, so a stop cannot miss it.
  std::lock_guard lock(slot.mutex);
  if (slot.stopped) {
    log::warn(kTarget, "Visualizer window not started: the visualizer was stopped");
    return;
  }
  auto host = slot.environment.windows;
  if (!host) return window_unavailable("no window system");
  auto started = visualizer_threads().start([host](std::stop_token) {
    const os::LayeredWindowOptions options{"VelloranVisualizerV2", 80 * scale(), kVisualizerHeight * scale(),
                                           std::chrono::milliseconds(16)};
    std::shared_ptr<os::LayeredWindow> mine;
    auto ran = host->run(
        options,
        [&mine](std::shared_ptr<os::LayeredWindow> window) {
          std::lock_guard lock(transition_mutex());
          mine = window;
          VISUALIZER_HWND = window;
          // Set before the window existed: the first frame shows it.
          if (VISUALIZER_STATE != static_cast<std::uint8_t>(VisualizerState::Hidden)) window->show_no_activate();
          draw_visualizer_frame(*window);
        },
        [](os::LayeredWindow& window) { draw_visualizer_frame(window); });
    VISUALIZER_HWND.compare_exchange_strong(mine, nullptr);
    if (!ran) window_unavailable(ran.error());
  });
  if (!started) return window_unavailable("its thread could not start");
  slot.window_host = std::move(host);
}

void stop_visualizer_thread() {
  std::shared_ptr<os::LayeredWindowHost> host;
  {
    std::lock_guard lock(environment_slot().mutex);
    environment_slot().stopped = true;
    host = std::exchange(environment_slot().window_host, nullptr);
  }
  // Without the slot's lock: the window thread takes it for every recording frame.
  if (host) host->stop();
  if (!visualizer_threads().stop_within(kStopWait))
    log::warn(kTarget, "Visualizer threads still running after the stop; they end with the process");
}

void set_visualizer_state(VisualizerState state) {
  std::lock_guard lock(transition_mutex());
  if (state != VisualizerState::Copied) ++VISUALIZER_STATE_GENERATION;
  enter(state);
}

void hide_visualizer() {
  std::lock_guard lock(transition_mutex());
  if (VISUALIZER_STATE == static_cast<std::uint8_t>(VisualizerState::Copied)) return;
  ++VISUALIZER_STATE_GENERATION;
  enter(VisualizerState::Hidden);
}

void move_visualizer(std::int32_t x, std::int32_t y) {
  if (auto window = VISUALIZER_HWND.load()) window->move_topmost(x, y);
}

void show_copied_then_hide() {
  std::uint32_t generation;
  {
    std::lock_guard lock(transition_mutex());
    generation = ++VISUALIZER_STATE_GENERATION;
    enter(VisualizerState::Copied);
  }
  auto env = environment();
  auto* clock = env.clock;
  bool started = env.start_hide_thread && env.start_hide_thread([clock, generation](std::stop_token stop) {
    if (clock->sleep_unless_stopped(kCopiedShownFor, stop)) hide_if_still_copied(generation);
  });
  // Without the delayed hide the mark would stay up for good: hide_visualizer ignores it.
  if (!started) hide_if_still_copied(generation);
}

void draw_visualizer_frame(os::LayeredWindow& window) {
  const auto state = static_cast<VisualizerState>(VISUALIZER_STATE.load());
  if (state == VisualizerState::Hidden) return;
  const std::int32_t width = next_visualizer_width(VISUALIZER_CURRENT_WIDTH, VISUALIZER_TARGET_WIDTH);
  VISUALIZER_CURRENT_WIDTH = width;
  VisualizerScene scene{VisualizerScene::Content::Check, width};
  scene.scale = scale();
  if (state == VisualizerState::Processing) {
    scene.content = VisualizerScene::Content::Processing;
    scene.frame = VISUALIZER_FRAME_COUNTER.fetch_add(1);
  } else if (state == VisualizerState::Recording) {
    scene.content = VisualizerScene::Content::Recording;
    const float level = microphone_level();
    scene.bars = recording_bar_heights(level, VISUALIZER_FRAME_COUNTER.fetch_add(1));
  }
  auto pixels = draw_visualizer(scene);
  if (pixels.empty()) return;
  window.present({width * scene.scale, kVisualizerHeight * scene.scale, pixels});
}

}  // namespace velloran::platform::windows
