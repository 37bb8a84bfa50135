#include <gtest/gtest.h>

#include <thread>

#include "core/audio_service/capture_session.h"
#include "held_clock.h"
#include "manual_clock.h"
#include "os/sim/sim_layered_window.h"
#include "platform/windows/visualizer.h"
#include "platform/windows/visualizer_bars.h"
#include "platform/windows/visualizer_drawing.h"
#include "process_slots.h"
#include "thread_count.h"

namespace velloran::platform::windows {
namespace {

using namespace std::chrono_literals;

class VisualizerSim : public ::testing::Test {
 protected:
  VisualizerSim() {
    fixtures::restart_visualizer();
    core::audio_service::current_mic_level_milli = 0;
    configure_visualizer({host_, &clock_, [this](std::function<void(std::stop_token)> task) {
                            if (!threads_can_start_) return false;
                            std::lock_guard lock(mutex_);
                            hide_tasks_.push_back(std::move(task));
                            return true;
                          },
                          core::audio_service::current_mic_level});
  }
  ~VisualizerSim() override {
    if (started_) host_->stop();
    fixtures::restart_visualizer();
  }
  void start() {
    start_visualizer_thread();
    started_ = true;
    host_->tick();
  }
  // Runs the delayed hide of the n-th copied mark, as its thread would after its sleep.
  void run_hide_task(std::size_t n) {
    std::function<void(std::stop_token)> task;
    {
      std::lock_guard lock(mutex_);
      task = hide_tasks_.at(n);
    }
    task({});
  }
  VisualizerState state() const { return static_cast<VisualizerState>(VISUALIZER_STATE.load()); }
  std::vector<std::string> calls_since(std::size_t from) const {
    auto all = host_->calls();
    std::vector<std::string> shown;
    for (std::size_t i = from; i < all.size(); ++i)
      if (!all[i].starts_with("present")) shown.push_back(all[i]);
    return shown;
  }

  std::shared_ptr<os::sim::SimLayeredWindowHost> host_ = std::make_shared<os::sim::SimLayeredWindowHost>();
  fixtures::ManualClock clock_;
  std::mutex mutex_;
  std::vector<std::function<void(std::stop_token)>> hide_tasks_;
  bool threads_can_start_ = true;
  bool started_ = false;
};

TEST_F(VisualizerSim, WindowIsCreatedAsDescribed) {
  start();
  auto options = host_->options();
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->class_name, "VelloranVisualizerV2");
  EXPECT_EQ(options->width, 80);
  EXPECT_EQ(options->height, 40);
  EXPECT_EQ(options->timer_interval, 16ms);
  // Hidden: nothing is drawn.
  EXPECT_TRUE(host_->frames().empty());
}

TEST_F(VisualizerSim, CallsBeforeTheWindowOnlySetTheValues) {
  move_visualizer(5, 6);
  set_visualizer_state(VisualizerState::Recording);
  EXPECT_EQ(VISUALIZER_TARGET_WIDTH, 80);
  EXPECT_EQ(VISUALIZER_STATE_GENERATION, 1u);
  start();
  EXPECT_EQ(calls_since(0), std::vector<std::string>{"show"});
  ASSERT_FALSE(host_->frames().empty());
  EXPECT_EQ(host_->frames().front().width, 72);
}

TEST_F(VisualizerSim, WidthGlidesToTheTarget) {
  start();
  set_visualizer_state(VisualizerState::Recording);
  for (int i = 0; i < 7; ++i) host_->tick();
  std::vector<int> widths;
  for (const auto& frame : host_->frames()) widths.push_back(frame.width);
  EXPECT_EQ(widths, (std::vector<int>{72, 74, 75, 76, 77, 80, 80}));
  EXPECT_EQ(VISUALIZER_CURRENT_WIDTH, 80);
  EXPECT_EQ(VISUALIZER_FRAME_COUNTER, 7u);
}

TEST_F(VisualizerSim, StatesShowHideAndMove) {
  start();
  struct Step {
    std::function<void()> call;
    std::vector<std::string> window;
    VisualizerState state;
    std::int32_t target;
  };
  const Step steps[] = {
      {[] { move_visualizer(110, -20); }, {"move 110 -20"}, VisualizerState::Hidden, 70},
      {[] { set_visualizer_state(VisualizerState::Recording); }, {"show"}, VisualizerState::Recording, 80},
      {[] { set_visualizer_state(VisualizerState::Processing); }, {"show"}, VisualizerState::Processing, 36},
      {[] { hide_visualizer(); }, {"hide"}, VisualizerState::Hidden, 70},
      {[] { set_visualizer_state(VisualizerState::Copied); }, {"show"}, VisualizerState::Copied, 36},
      {[] { hide_visualizer(); }, {}, VisualizerState::Copied, 36},
      {[] { set_visualizer_state(VisualizerState::Hidden); }, {"hide"}, VisualizerState::Hidden, 70},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    auto before = host_->calls().size();
    steps[i].call();
    EXPECT_EQ(calls_since(before), steps[i].window);
    EXPECT_EQ(state(), steps[i].state);
    EXPECT_EQ(VISUALIZER_TARGET_WIDTH, steps[i].target);
  }
  // Copied set directly leaves the generation alone; the others count.
  EXPECT_EQ(VISUALIZER_STATE_GENERATION, 4u);
}

TEST_F(VisualizerSim, CopiedMarkOutlastsTheIdleHide) {
  start();
  auto from = host_->calls().size();
  show_copied_then_hide();
  hide_visualizer();
  EXPECT_EQ(state(), VisualizerState::Copied);
  host_->tick();
  ASSERT_EQ(hide_tasks_.size(), 1u);
  const auto before = clock_.steady_now();
  run_hide_task(0);
  EXPECT_EQ(clock_.steady_now() - before, 500ms);
  EXPECT_EQ(state(), VisualizerState::Hidden);
  EXPECT_EQ(VISUALIZER_TARGET_WIDTH, 70);
  EXPECT_EQ(calls_since(from), (std::vector<std::string>{"show", "hide"}));
}

TEST_F(VisualizerSim, NewerStateCancelsThePendingHide) {
  start();
  show_copied_then_hide();
  set_visualizer_state(VisualizerState::Recording);
  auto from = host_->calls().size();
  run_hide_task(0);
  EXPECT_EQ(state(), VisualizerState::Recording);
  EXPECT_TRUE(calls_since(from).empty());
}

TEST_F(VisualizerSim, OnlyTheLatestCopiedMarkHides) {
  start();
  show_copied_then_hide();
  clock_.advance(300ms);
  show_copied_then_hide();
  run_hide_task(0);
  EXPECT_EQ(state(), VisualizerState::Copied);
  run_hide_task(1);
  EXPECT_EQ(state(), VisualizerState::Hidden);
}

TEST_F(VisualizerSim, WithoutAHideThreadTheMarkGoesAtOnce) {
  start();
  threads_can_start_ = false;
  show_copied_then_hide();
  EXPECT_EQ(state(), VisualizerState::Hidden);
  EXPECT_EQ(calls_since(0), (std::vector<std::string>{"show", "hide"}));
}

TEST_F(VisualizerSim, WithoutAWindowTheValuesStillMove) {
  host_->fail_creation("no display");
  start_visualizer_thread();
  host_->stop();
  set_visualizer_state(VisualizerState::Recording);
  move_visualizer(1, 2);
  EXPECT_EQ(state(), VisualizerState::Recording);
  EXPECT_EQ(VISUALIZER_TARGET_WIDTH, 80);
  EXPECT_FALSE(VISUALIZER_HWND.load());
  EXPECT_TRUE(host_->calls().empty());
}

// The exit's stop ends the window's loop and wakes a check-mark hide still waiting, which then
// leaves the mark alone: no time passed on the clock, and no thread of the visualizer is left.
TEST_F(VisualizerSim, TheStopEndsTheWindowAndWakesAPendingHideWithoutHiding) {
  fixtures::HeldClock held;
  configure_visualizer({.windows = host_, .clock = &held, .microphone_level = {}});
  const auto before = fixtures::thread_ids();
  start();
  show_copied_then_hide();
  held.wait_for_sleepers(1);
  const auto started = fixtures::threads_started_since(before);
  EXPECT_EQ(started.size(), 2u) << "the window's thread and the hide's";
  EXPECT_TRUE(held.returns_unreleased(stop_visualizer_thread)) << "the stop waited for the hide's time";
  EXPECT_TRUE(fixtures::threads_leave(started));
  EXPECT_EQ(state(), VisualizerState::Copied);
  EXPECT_FALSE(VISUALIZER_HWND.load());
  EXPECT_EQ(held.steady_now(), std::chrono::steady_clock::time_point{});
}

// The stopped host runs no loop again: nothing starts a thread until a new environment comes,
// and a check mark meanwhile goes at once instead of staying up for good.
TEST_F(VisualizerSim, AfterTheStopNothingStartsUntilANewEnvironment) {
  configure_visualizer({.windows = host_, .clock = &clock_, .microphone_level = {}});
  start();
  stop_visualizer_thread();
  const auto before = fixtures::thread_ids();
  stop_visualizer_thread();
  start_visualizer_thread();
  show_copied_then_hide();
  EXPECT_EQ(state(), VisualizerState::Hidden);
  EXPECT_TRUE(fixtures::threads_started_since(before).empty());
  EXPECT_FALSE(VISUALIZER_HWND.load());

  auto next = std::make_shared<os::sim::SimLayeredWindowHost>();
  configure_visualizer({.windows = next, .clock = &clock_, .microphone_level = {}});
  start_visualizer_thread();
  next->tick();
  EXPECT_TRUE(VISUALIZER_HWND.load());
  const auto window = fixtures::threads_started_since(before);
  stop_visualizer_thread();
  EXPECT_TRUE(fixtures::threads_leave(window));
}

TEST_F(VisualizerSim, ALevelAboveFullDrawsAsFull) {
  start();
  set_visualizer_state(VisualizerState::Recording);
  core::audio_service::current_mic_level_milli = 1000;
  host_->tick();
  core::audio_service::current_mic_level_milli = 1700;
  VISUALIZER_FRAME_COUNTER = 0;
  VISUALIZER_CURRENT_WIDTH = 70;
  host_->tick();
  auto frames = host_->frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].pixels, frames[1].pixels);
}

// The delayed hide racing a new recording: whichever comes last, a recording is never left
// with its window hidden.
TEST_F(VisualizerSim, DelayedHideNeverHidesANewRecording) {
  start();
  for (int round = 0; round < 300; ++round) {
    show_copied_then_hide();
    std::thread hide([this, round] { run_hide_task(static_cast<std::size_t>(round)); });
    set_visualizer_state(VisualizerState::Recording);
    hide.join();
    ASSERT_EQ(state(), VisualizerState::Recording);
    auto calls = calls_since(0);
    ASSERT_EQ(calls.back(), "show") << "round " << round;
  }
}

TEST(VisualizerBars, HeightsFollowTheLevel) {
  struct Case {
    float level;
    std::uint32_t frame;
    std::array<float, 7> heights;
  };
  const Case cases[] = {
      {0.0f, 0, {2.08f, 2.08f, 2.08f, 2.08f, 2.08f, 2.08f, 2.08f}},
      {0.0f, 913, {2.08f, 2.08f, 2.08f, 2.08f, 2.08f, 2.08f, 2.08f}},
      {1.0f, 0, {16.0f, 14.0f, 23.3f, 26.0f, 22.9f, 12.3f, 13.0f}},
      {1.7f, 0, {16.0f, 14.0f, 23.3f, 26.0f, 22.9f, 12.3f, 13.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " @" << c.frame);
    auto heights = recording_bar_heights(c.level, c.frame);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(heights[i], c.heights[i], 0.05f) << "bar " << i;
  }
  for (std::uint32_t frame = 0; frame < 500; frame += 7)
    for (float level : {0.01f, 0.3f, 0.8f, 1.0f})
      for (float h : recording_bar_heights(level, frame)) {
        EXPECT_GE(h, 2.08f - 1e-4f);
        EXPECT_LE(h, 26.0f + 1e-4f);
      }
}

TEST(VisualizerBars, WidthSteps) {
  const std::pair<int, int> cases[] = {{70, 80}, {80, 36}, {36, 70}, {78, 80}, {80, 77}};
  const std::vector<int> expected[] = {{72, 74, 75, 76, 77, 80},
                                       {69, 61, 55, 51, 48, 45, 43, 42, 41, 40, 39, 36},
                                       {44, 50, 55, 58, 61, 63, 64, 65, 66, 67, 70},
                                       {80},
                                       {77}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<int> steps;
    for (int w = cases[i].first; w != cases[i].second;) steps.push_back(w = next_visualizer_width(w, cases[i].second));
    EXPECT_EQ(steps, expected[i]) << cases[i].first << " -> " << cases[i].second;
  }
}

}  // namespace
}  // namespace velloran::platform::windows

namespace velloran::platform::windows {
namespace {

TEST(VisualizerDrawing, PillAndForegroundPixels) {
  struct Probe {
    int x, y;
    std::uint32_t argb;
  };
  struct Case {
    VisualizerScene scene;
    std::vector<Probe> probes;
  };
  std::array<float, 7> bars;
  bars.fill(26.0f);
  const Case cases[] = {
      {{VisualizerScene::Content::Check, 36},
       {{0, 0, 0}, {35, 39, 0}, {6, 20, 0xCC000000}, {14, 22, 0xFFFFFFFF}, {25, 20, 0xCC000000}}},
      // Bar i spans x from (80 - 47.5) / 2 + 7.5 i, 2.5 wide, 26 high around the middle.
      {{VisualizerScene::Content::Recording, 80, 0, bars},
       {{0, 0, 0}, {79, 0, 0}, {17, 20, 0xFFFFFFFF}, {17, 8, 0xFFFFFFFF}, {20, 20, 0xCC000000}, {62, 20, 0xFFFFFFFF}}},
      {{VisualizerScene::Content::Processing, 36, 0},
       {{0, 39, 0}, {10, 20, 0xFFFFFFFF}, {17, 20, 0xFFFFFFFF}, {25, 20, 0xFFFFFFFF}, {13, 20, 0xCC000000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scene.content));
    auto pixels = draw_visualizer(c.scene);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.scene.width * kVisualizerHeight));
    for (const auto& p : c.probes)
      EXPECT_EQ(pixels[static_cast<std::size_t>(p.y * c.scene.width + p.x)], p.argb) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace velloran::platform::windows
