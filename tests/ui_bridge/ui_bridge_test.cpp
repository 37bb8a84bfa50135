#include "support/expected.h"
#include "ui_bridge/ui_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/audio_service/capture_session.h"
#include "core/coordinator/cursor_cache.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "shell_fake_app.h"
#include "held_clock.h"
#include "ui_bridge/lib_visualizer_init.h"
#include "os/sim/sim_layered_window.h"
#include "poison.h"
#include "support/log.h"
#include "process_slots.h"
#include "thread_count.h"

namespace velloran::shell::ui_bridge {

using shell::app_handle_slot;

namespace {

using namespace std::chrono_literals;
using framework::Json;
using framework::WindowCall;
using core::UiState;
using platform::windows::VisualizerState;

enum class From { Caller, Main };

struct Sent {
  From from;
  std::string event;
  Json payload;
  bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << (sent.from == From::Caller ? "caller " : "main ") << sent.event << " " << sent.payload.dump();
}

class UiBridge : public ::testing::Test {
 protected:
  UiBridge() {
    fixtures::empty_slot(app_handle_slot());
    microphone_tooltip_generation() = 0;
    missing_model_tooltip_generation() = 0;
    core::coordinator::cache_cursor_position(100, 200);
    fixtures::restart_visualizer();
    platform::windows::configure_visualizer(
        {host_, &visualizer_clock_, [](auto) { return true; }, core::audio_service::current_mic_level});
    platform::windows::start_visualizer_thread();
    host_->tick();
    for (const char* label : {"overlay", "tooltip"}) {
      framework::WindowOptions options;
      options.label = label;
      options.visible = false;
      EXPECT_TRUE(fake_->create_window(options).has_value());
    }
    store_handle();
  }
  ~UiBridge() override {
    clock_.release();
    threads_.join();
    host_->stop();
    fixtures::restart_visualizer();
    fixtures::empty_slot(app_handle_slot());
    core::coordinator::cache_cursor_position(0, 0);
  }

  void store_handle() { **app_handle_slot().lock() = app_; }

  TooltipDelay delay() {
    return {&clock_, [this](auto task) { return threads_.start(std::move(task)); }};
  }

  // Reports the state from a thread of its own, as the coordinator does, then runs the queued
  // main-thread work here.
  void report(UiState state) {
    std::thread caller([&] {
      caller_ = std::this_thread::get_id();
      ui_callback_bridge(app_, state, delay());
    });
    caller.join();
    fake_->run_pending();
  }

  std::vector<Sent> sent() const {
    std::vector<Sent> out;
    for (const auto& e : fake_->emissions())
      out.push_back({e.thread == caller_ ? From::Caller : From::Main, e.event, e.payload});
    return out;
  }
  std::vector<std::string> operations(std::string_view label) const {
    std::vector<std::string> out;
    for (const auto& call : fake_->window(label)->calls())
      out.push_back(call.argument.is_null() ? call.operation : call.operation + " " + call.argument.dump());
    return out;
  }
  std::vector<std::string> visualizer_calls() const {
    std::vector<std::string> out;
    for (const auto& call : host_->calls())
      if (!call.starts_with("present")) out.push_back(call);
    return out;
  }
  std::vector<std::string> tooltip_states() const {
    std::vector<std::string> out;
    for (const auto& e : fake_->emissions())
      if (e.event == "tooltip-state") out.push_back(e.payload.get<std::string>());
    return out;
  }

  fixtures::ScopedLogCapture capture_{log::Level::Debug};
  std::shared_ptr<framework::FakeApp> fake_ = std::make_shared<fixtures::ShellFakeApp>();
  framework::AppHandle app_ = fake_;
  std::shared_ptr<os::sim::SimLayeredWindowHost> host_ = std::make_shared<os::sim::SimLayeredWindowHost>();
  fixtures::ManualClock visualizer_clock_;
  fixtures::HeldClock clock_;
  fixtures::CountedThreads threads_;
  std::thread::id caller_;
};

std::string failure_of(const Expected<void, std::string>& result) { return result ? "" : result.error(); }

const Json kMissingModelNotification = Json::parse(
    R"({"level":"error","title":"Model Missing","message":"Whisper model not found. Please download it in Settings."})");

struct StateCase {
  UiState state;
  std::string name;  // what the pages and the log know it by
  std::vector<Sent> sent;
  std::vector<std::string> overlay;
  std::vector<std::string> tooltip;
  std::vector<std::string> visualizer;
  VisualizerState visualizer_state;
  std::uint64_t generations;  // each counter's value afterwards
};

const std::vector<std::string> kTooltipShown{R"(set_position {"x":100,"y":200})", "set_always_on_top true",
                                             "set_skip_taskbar true", "show"};

const StateCase kStates[] = {
    {UiState::Recording, "recording",
     {{From::Caller, "hotkey-pressed", "start"}, {From::Main, "show-overlay", "recording"},
      {From::Main, "tooltip-state", "recording"}},
     {"show"}, {"hide"}, {"move 110 210", "show"}, VisualizerState::Recording, 1},
    {UiState::Processing, "processing",
     {{From::Caller, "hotkey-pressed", "stop"}, {From::Main, "show-overlay", "transcribing"},
      {From::Main, "tooltip-state", "recording"}},
     {"show"}, {"hide"}, {"move 110 210", "show"}, VisualizerState::Processing, 1},
    {UiState::Idle, "idle",
     {{From::Main, "hide-overlay", nullptr}, {From::Main, "tooltip-state", "recording"}},
     {"hide"}, {"hide"}, {"hide"}, VisualizerState::Hidden, 1},
    {UiState::Copied, "copied",
     {{From::Main, "hide-overlay", nullptr}, {From::Main, "tooltip-state", "recording"}},
     {"hide"}, {"hide"}, {"show"}, VisualizerState::Copied, 1},
    {UiState::ErrorMicrophone, "error-microphone",
     {{From::Main, "hide-overlay", nullptr}, {From::Main, "tooltip-state", "error-microphone"}},
     {"hide"}, kTooltipShown, {"hide"}, VisualizerState::Hidden, 1},
    {UiState::ErrorMissingModel, "error-missing-model",
     {{From::Caller, "notification", kMissingModelNotification}, {From::Main, "hide-overlay", nullptr},
      {From::Main, "tooltip-state", "error-missing-model"}},
     {"hide"}, kTooltipShown, {"hide"}, VisualizerState::Hidden, 1},
    {UiState::HistoryUpdated, "history-updated", {{From::Caller, "history-updated", nullptr}}, {}, {}, {},
     VisualizerState::Hidden, 0},
};

class UiBridgeState : public UiBridge, public ::testing::WithParamInterface<StateCase> {};

TEST_P(UiBridgeState, ReachesPagesWindowsAndVisualizer) {
  const StateCase& c = GetParam();
  report(c.state);
  EXPECT_EQ(sent(), c.sent);
  EXPECT_EQ(operations("overlay"), c.overlay);
  EXPECT_EQ(operations("tooltip"), c.tooltip);
  EXPECT_EQ(visualizer_calls(), c.visualizer);
  EXPECT_EQ(static_cast<VisualizerState>(platform::windows::VISUALIZER_STATE.load()), c.visualizer_state);
  EXPECT_EQ(microphone_tooltip_generation().load(), c.generations);
  EXPECT_EQ(missing_model_tooltip_generation().load(), c.generations);
  EXPECT_TRUE(capture_->contains(log::Level::Debug, "UI state callback received: " + c.name));
}

INSTANTIATE_TEST_SUITE_P(States, UiBridgeState, ::testing::ValuesIn(kStates),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(UiBridge, ARepeatedMicrophoneErrorRestartsTheDelay) {
  report(UiState::ErrorMicrophone);
  clock_.wait_for_sleepers(1);
  clock_.advance(1s);
  report(UiState::ErrorMicrophone);
  clock_.wait_for_sleepers(2);
  clock_.advance(400ms);
  threads_.wait_finished(1);
  fake_->run_pending();
  EXPECT_EQ(operations("tooltip").back(), "show") << "the first report's delay ended without effect";
  clock_.advance(1s);
  threads_.wait_finished(2);
  fake_->run_pending();
  EXPECT_EQ(operations("tooltip").back(), "hide");
  EXPECT_EQ(tooltip_states(), (std::vector<std::string>{"error-microphone", "error-microphone", "recording"}));
}

TEST_F(UiBridge, AMissingModelAfterAMicrophoneErrorKeepsItsOwnDelay) {
  report(UiState::ErrorMicrophone);
  clock_.wait_for_sleepers(1);
  clock_.advance(1s);
  report(UiState::ErrorMissingModel);
  clock_.wait_for_sleepers(2);
  clock_.advance(400ms);
  threads_.wait_finished(1);
  fake_->run_pending();
  EXPECT_EQ(operations("tooltip").back(), "show");
  clock_.advance(1400ms);
  threads_.wait_finished(2);
  fake_->run_pending();
  EXPECT_EQ(operations("tooltip").back(), "hide");
  EXPECT_EQ(tooltip_states(), (std::vector<std::string>{"error-microphone", "error-missing-model", "recording"}));
}

TEST_F(UiBridge, RecordingHidesTheErrorTooltipAtOnceAndCancelsItsDelay) {
  report(UiState::ErrorMissingModel);
  clock_.wait_for_sleepers(1);
  report(UiState::Recording);
  EXPECT_EQ(operations("tooltip").back(), "hide");
  const auto before = operations("tooltip").size();
  clock_.advance(2s);
  threads_.wait_finished(1);
  EXPECT_EQ(fake_->run_pending(), 0u);
  EXPECT_EQ(operations("tooltip").size(), before);
}

TEST_F(UiBridge, WithoutATimerThreadTheNextStateHidesTheTooltip) {
  std::thread caller(
      [&] { ui_callback_bridge(app_, UiState::ErrorMicrophone, {&clock_, [](auto) { return false; }}); });
  caller.join();
  fake_->run_pending();
  EXPECT_TRUE(capture_->contains(
      log::Level::Warn,
      "Failed to start the delayed tooltip hide for state 'error-microphone'; it stays until the next state"));
  EXPECT_EQ(operations("tooltip").back(), "show");
  report(UiState::Idle);
  EXPECT_EQ(operations("tooltip").back(), "hide");
}

// At the exit a tooltip hide still waiting wakes and leaves the tooltip alone, and the stop takes
// the visualizer's window thread with it; a second stop is harmless.
TEST_F(UiBridge, TheStopWakesAPendingTooltipHideAndJoinsEveryThread) {
  const auto before = fixtures::thread_ids();
  std::thread caller([&] { ui_callback_bridge(app_, UiState::ErrorMissingModel, {&clock_}); });
  caller.join();
  // The caller, joined, may still be listed for a moment: it is waited for like the others.
  ASSERT_TRUE(fixtures::threads_fall_to(before.size() + 1)) << "the hide's thread and no other";
  clock_.wait_for_sleepers(1);
  EXPECT_TRUE(clock_.returns_unreleased(stop_ui_bridge_threads)) << "the stop waited for the hide's time";
  EXPECT_TRUE(fixtures::threads_fall_to(before.size() - 1)) << "a hide or the visualizer's window thread is left";
  EXPECT_FALSE(platform::windows::VISUALIZER_HWND.load());
  fake_->run_pending();
  EXPECT_EQ(operations("tooltip").back(), "show");
  EXPECT_TRUE(clock_.returns_unreleased(stop_ui_bridge_threads));
}

// The overlay page may register its listeners after a dictation began (at start-up, say): it is
// sent the current state as it listens, and nothing once the overlay was hidden again.
TEST_F(UiBridge, AnOverlayPageThatListensLateIsSentTheCurrentState) {
  auto listen = [&](std::string_view event, std::uint32_t channel) {
    auto call = fake_->invoke("plugin:event|listen", Json{{"event", event}, {"handler", channel}}, "overlay");
    ASSERT_TRUE(call.answer()) << call.answer().error();
  };
  auto payloads = [&] {
    std::vector<Json> out;
    for (const auto& message : fake_->window("overlay")->channel_messages())
      out.push_back(Json::array({message.payload["event"], message.payload["payload"]}));
    return out;
  };
  report(UiState::Recording);
  listen("show-overlay", 1);
  listen("hide-overlay", 2);
  EXPECT_EQ(payloads(), (std::vector<Json>{Json::array({"show-overlay", "recording"})}));

  report(UiState::Processing);
  report(UiState::Idle);
  const auto before = payloads();
  EXPECT_EQ(before.back(), Json::array({"hide-overlay", nullptr}));
  listen("show-overlay", 3);
  EXPECT_EQ(payloads(), before);
}

TEST_F(UiBridge, AFailedShowOverlayEmissionLeavesTheOverlayHidden) {
  std::thread caller([&] { ui_callback_bridge(app_, UiState::Recording, delay()); });
  caller.join();
  fake_->fail("emit", "page gone");
  fake_->run_pending();
  EXPECT_TRUE(operations("overlay").empty());
  EXPECT_FALSE(fake_->window("overlay")->visible());
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "Failed to emit show-overlay event on main thread: page gone"));
  // The tooltip is hidden all the same.
  EXPECT_EQ(operations("tooltip"), std::vector<std::string>{"hide"});
}

TEST_F(UiBridge, FailedWindowOperationsOnTheMainThreadAreLoggedAndPassedOver) {
  fake_->window("tooltip")->fail("set_position", "bad position");
  fake_->window("overlay")->fail("hide", "gone");
  report(UiState::ErrorMicrophone);
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "Failed to set tooltip position on main thread: bad position"));
  EXPECT_TRUE(capture_->contains(log::Level::Debug, "Tooltip state emitted successfully: error-microphone"));
  EXPECT_TRUE(fake_->window("tooltip")->visible());
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "Failed to hide overlay window on main thread: gone"));
}

TEST_F(UiBridge, WindowFunctionsReportWhatStoodInTheWay) {
  struct Case {
    const char* name;
    std::function<void(framework::FakeApp&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"no handle", [](framework::FakeApp&) { fixtures::empty_slot(app_handle_slot()); }, "App handle not initialized"},
      {"poisoned", [](framework::FakeApp&) { fixtures::poison(app_handle_slot()); },
       "Failed to lock app handle: poisoned lock: another task failed inside"},
      {"queue refused", [](framework::FakeApp& fake) { fake.fail("run_on_main", "loop ended"); },
       "Failed to queue overlay hide on main thread: loop ended"},
      {"no overlay", [](framework::FakeApp& fake) { (void)fake.window("overlay")->close(); }, "Overlay window not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::empty_slot(app_handle_slot());
    store_handle();
    fake_->clear_failure("run_on_main");
    capture_->clear();
    c.arrange(*fake_);
    EXPECT_EQ(failure_of(hide_overlay()), c.error);
    ui_callback_bridge(app_, UiState::Idle, delay());
    EXPECT_TRUE(capture_->contains(
        log::Level::Warn, "Failed to hide overlay for state 'idle': " + c.error + ". Continuing without overlay."));
  }
  fake_->clear_failure("run_on_main");
  fixtures::empty_slot(app_handle_slot());
  capture_->clear();
  EXPECT_EQ(failure_of(show_overlay("recording")), "App handle not initialized");
  // The tooltip functions say nothing.
  show_tooltip(1, 2, "error-microphone");
  hide_tooltip();
  EXPECT_TRUE(capture_->messages(log::Level::Warn).empty());
  EXPECT_TRUE(capture_->contains(log::Level::Debug, "show_tooltip called: x=1, y=2, state=error-microphone"));
  EXPECT_TRUE(capture_->contains(log::Level::Debug, "hide_tooltip called"));
}

TEST_F(UiBridge, MicLevelBarsAreClampedThirtyTwoBitValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float level;
    std::vector<float> bars;
  };
  const Case cases[] = {
      {0.5f, {0.4f, 0.55f, 0.7f, 0.55f, 0.4f}},
      {1.0f, {0.8f, 1.0f, 1.0f, 1.0f, 0.8f}},
      {-1.0f, {0, 0, 0, 0, 0}},
      {nan, {1, 1, 1, 1, 1}},
      {3.0f, {1, 1, 1, 1, 1}},
      {0.0f, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    emit_mic_level(app_, c.level);
    const auto last = fake_->emissions().back();
    EXPECT_EQ(last.event, "mic-level");
    ASSERT_TRUE(last.payload.is_array());
    std::vector<float> bars;
    for (const auto& bar : last.payload) bars.push_back(bar.get<float>());
    EXPECT_EQ(bars, c.bars);
  }
  emit_mic_level(app_, 0.5f);
  EXPECT_EQ(fake_->emissions().back().payload.dump(), "[0.4,0.55,0.7,0.55,0.4]");
  capture_->clear();
  fake_->fail("emit", "page gone");
  emit_mic_level(app_, 0.5f);
  EXPECT_TRUE(capture_->records().empty());
}

TEST(NativeVisualizerInit, StartsTheWindowThreadAndSucceeds) {
  fixtures::ScopedLogCapture capture;
  auto host = std::make_shared<os::sim::SimLayeredWindowHost>();
  fixtures::ManualClock clock;
  fixtures::restart_visualizer();
  platform::windows::configure_visualizer(
      {host, &clock, [](auto) { return true; }, core::audio_service::current_mic_level});
  EXPECT_TRUE(init_native_visualizer().has_value());
  host->tick();
  EXPECT_NE(platform::windows::VISUALIZER_HWND.load(), nullptr);
  EXPECT_EQ(capture->messages(log::Level::Info, "lib_visualizer_init"),
            (std::vector<std::string>{"Initializing Native Visualizer window...", "Native Visualizer initialized successfully"}));
  host->stop();
  fixtures::restart_visualizer();
}

TEST(NativeVisualizerInit, AfterTheExitStopTheWindowIsRefusedWithAWarning) {
  fixtures::ScopedLogCapture capture;
  fixtures::ManualClock clock;
  fixtures::restart_visualizer();
  platform::windows::configure_visualizer({std::make_shared<os::sim::SimLayeredWindowHost>(), &clock,
                                           platform::windows::start_owned_visualizer_thread,
                                           core::audio_service::current_mic_level});
  stop_ui_bridge_threads();
  const auto before = fixtures::thread_ids();
  EXPECT_TRUE(init_native_visualizer().has_value());
  EXPECT_TRUE(fixtures::threads_started_since(before).empty());
  EXPECT_TRUE(capture->contains(log::Level::Warn, "Visualizer window not started: the visualizer was stopped"));
  fixtures::restart_visualizer();
}

}  // namespace
}  // namespace velloran::shell::ui_bridge
