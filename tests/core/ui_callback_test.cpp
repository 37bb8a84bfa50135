#include "core/ui_callback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/coordinator/cursor_cache.h"
#include "log_capture.h"
#include "process_slots.h"
#include "support/log.h"

using namespace velloran;
using namespace velloran::core;
using namespace velloran::core::coordinator;

namespace {

// The slots are process-wide: every test starts and ends with them empty.
class UiCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::empty_ui_callbacks();
    cache_cursor_position(0, 0);
  }
  void TearDown() override {
    fixtures::empty_ui_callbacks();
    cache_cursor_position(0, 0);
  }
};

}  // namespace

TEST_F(UiCallbacks, WithoutCallbacksAStateIsOnlyLoggedAndALevelIsSkipped) {
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  emit_ui_state(UiState::Recording);
  report_audio_level(0.5f);
  ASSERT_EQ(capture->records().size(), 1u);
  auto record = capture->records()[0];
  EXPECT_EQ(record.level, log::Level::Debug);
  EXPECT_EQ(record.target, "core::ui_callback");
  EXPECT_EQ(record.message, "UI state callback not set, ignoring state change: recording");
}

TEST_F(UiCallbacks, TheFirstCallbackStaysInUse) {
  std::vector<std::string> first_states, second_states;
  std::vector<float> first_levels, second_levels;
  set_ui_state_callback([&](UiState s) { first_states.emplace_back(ui_state_name(s)); });
  set_ui_state_callback([&](UiState s) { second_states.emplace_back(ui_state_name(s)); });
  set_audio_level_callback([&](float l) { first_levels.push_back(l); });
  set_audio_level_callback([&](float l) { second_levels.push_back(l); });

  fixtures::ScopedLogCapture capture(log::Level::Trace);
  emit_ui_state(UiState::Copied);
  report_audio_level(0.25f);
  EXPECT_EQ(first_states, std::vector<std::string>{"copied"});
  EXPECT_EQ(first_levels, std::vector<float>{0.25f});
  EXPECT_TRUE(second_states.empty());
  EXPECT_TRUE(second_levels.empty());
  EXPECT_TRUE(capture->records().empty()) << "an installed callback logs nothing here";
}

TEST_F(UiCallbacks, AnEmptyCallbackDoesNotTakeTheSlot) {
  set_ui_state_callback(nullptr);
  std::vector<std::string> states;
  set_ui_state_callback([&](UiState s) { states.emplace_back(ui_state_name(s)); });
  emit_ui_state(UiState::Idle);
  EXPECT_EQ(states, std::vector<std::string>{"idle"});
}

TEST_F(UiCallbacks, RacingInstallersLeaveExactlyOneCallback) {
  constexpr int kInstallers = 8;
  std::atomic<int> calls_per_installer[kInstallers] = {};
  std::vector<std::thread> installers;
  for (int i = 0; i < kInstallers; ++i)
    installers.emplace_back([&, i] { set_audio_level_callback([&, i](float) { ++calls_per_installer[i]; }); });
  for (auto& t : installers) t.join();

  report_audio_level(1.0f);
  int installed = 0;
  for (auto& calls : calls_per_installer) installed += calls.load();
  EXPECT_EQ(installed, 1);
}

TEST_F(UiCallbacks, ReportsFromManyThreadsRunOnTheCallersThreadAndAllArrive) {
  std::mutex mutex;
  std::vector<std::thread::id> state_threads;
  std::atomic<int> levels{0};
  set_ui_state_callback([&](UiState) {
    std::lock_guard lock(mutex);
    state_threads.push_back(std::this_thread::get_id());
  });
  set_audio_level_callback([&](float) { ++levels; });

  constexpr int kThreads = 4, kReports = 250;
  std::vector<std::thread::id> reporters(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      reporters[t] = std::this_thread::get_id();
      for (int i = 0; i < kReports; ++i) {
        emit_ui_state(UiState::Processing);
        report_audio_level(0.1f);
      }
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(levels.load(), kThreads * kReports);
  ASSERT_EQ(state_threads.size(), std::size_t{kThreads * kReports});
  for (const auto& reporter : reporters)
    EXPECT_EQ(std::count(state_threads.begin(), state_threads.end(), reporter), kReports);
}

TEST_F(UiCallbacks, CursorCacheStartsAtTheOriginAndKeepsNegativeCoordinates) {
  EXPECT_EQ(get_cached_cursor_position(), (CursorPosition{0, 0}));
  cache_cursor_position(-2560, -120);
  EXPECT_EQ(get_cached_cursor_position(), (CursorPosition{-2560, -120}));
  // Readable from the UI-state callback, which must not need the coordinator.
  CursorPosition seen;
  set_ui_state_callback([&](UiState) { seen = get_cached_cursor_position(); });
  emit_ui_state(UiState::Recording);
  EXPECT_EQ(seen, (CursorPosition{-2560, -120}));
}
