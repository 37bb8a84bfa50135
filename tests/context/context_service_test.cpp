#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "log_capture.h"
#include "manual_clock.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_ui_automation.h"
#include "platform/windows/context.h"
#include "services/context_service.h"
#include "support/duration_text.h"
#include "support/log.h"

namespace velloran::services {
namespace {

using namespace std::chrono_literals;

class ContextServiceTest : public ::testing::Test {
 protected:
  ContextServiceTest() {
    window_ = windows_->add_window({.title = u"Notes", .process_id = 42});
    windows_->set_process(42, {.image_path = u"/usr/bin/editor"});
    windows_->set_foreground(window_);
  }

  ContextAwarenessService make(bool enabled = true) {
    return ContextAwarenessService(100ms, enabled, platform::windows::context_source({windows_, automation_, &clock_}));
  }
  static settings::AppSettings with_context(bool enabled) {
    settings::AppSettings settings;
    settings.context_awareness_enabled = enabled;
    return settings;
  }
  static void poison(ContextCache& cache) {
    try {
      auto held = cache.lock();
      throw std::runtime_error("inside the lock");
    } catch (const std::runtime_error&) {
    }
  }

  fixtures::ManualClock clock_{std::chrono::system_clock::time_point{std::chrono::hours(500000)}};
  std::shared_ptr<os::sim::SimDesktopWindows> windows_ = std::make_shared<os::sim::SimDesktopWindows>();
  std::shared_ptr<os::sim::SimUiAutomation> automation_ = std::make_shared<os::sim::SimUiAutomation>();
  os::WindowId window_;
};

TEST_F(ContextServiceTest, DisabledAnswersUnknownAndLeavesTheCache) {
  auto service = make(false);
  auto context = service.capture_context();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(*context, (WindowContext{"Unknown", "Unknown", std::nullopt, clock_.system_now()}));
  EXPECT_FALSE(service.cache()->lock_ignoring_poison()->has_value());
}

TEST_F(ContextServiceTest, CacheAnswersStrictlyBelowItsDuration) {
  auto service = make();
  fixtures::ScopedLogCapture log(log::Level::Debug);
  auto first = service.capture_context();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->window_title, "Notes");
  EXPECT_EQ(first->process_name, "editor");
  EXPECT_TRUE(log->contains(log::Level::Debug, "[CONTEXT] Captured: window='Notes', process='editor'"));

  windows_->set_foreground(windows_->add_window({.title = u"Other", .process_id = 42}));
  clock_.advance(42500us);
  auto cached = service.capture_context();
  EXPECT_EQ(*cached, *first);
  EXPECT_TRUE(log->contains(log::Level::Debug, "[CONTEXT] Using cached context (age: 42.5ms)"));

  clock_.advance(57500us);
  auto fresh = service.capture_context();
  EXPECT_EQ(fresh->window_title, "Other");
  EXPECT_NE(fresh->captured_at, first->captured_at);
}

TEST_F(ContextServiceTest, FailedCaptureCachesTheFallback) {
  windows_->set_foreground(std::nullopt);
  auto service = make();
  fixtures::ScopedLogCapture log(log::Level::Warn);
  auto first = service.capture_context();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->window_title, "Unknown");
  EXPECT_TRUE(log->contains(log::Level::Warn,
                            "[CONTEXT] Failed to capture context: Platform error: No foreground window found, using fallback"));
  windows_->set_foreground(window_);
  clock_.advance(99ms);
  EXPECT_EQ(*service.capture_context(), *first);
}

TEST_F(ContextServiceTest, SwitchingOffClearsTheCacheOnceAndOnKeepsIt) {
  auto service = make();
  ASSERT_TRUE(service.capture_context().has_value());
  fixtures::ScopedLogCapture log(log::Level::Debug);
  ASSERT_TRUE(service.update_config(with_context(true)).has_value());
  EXPECT_TRUE(log->records().empty());
  ASSERT_TRUE(service.update_config(with_context(false)).has_value());
  EXPECT_EQ(log->messages(log::Level::Debug),
            (std::vector<std::string>{"[CONTEXT] ContextAwarenessService configuration updated: enabled=false (was true)",
                                      "[CONTEXT] Cache cleared"}));
  EXPECT_FALSE(service.cache()->lock_ignoring_poison()->has_value());
  ASSERT_TRUE(service.update_config(with_context(false)).has_value());
  EXPECT_EQ(log->messages(log::Level::Debug).size(), 2u);

  ASSERT_TRUE(service.update_config(with_context(true)).has_value());
  ASSERT_TRUE(service.capture_context().has_value());
  ASSERT_TRUE(service.update_config(with_context(true)).has_value());
  EXPECT_TRUE(service.cache()->lock_ignoring_poison()->has_value());
}

TEST_F(ContextServiceTest, StopClearsTheCacheAndStartsRunning) {
  auto service = make();
  ASSERT_TRUE(service.start().has_value());
  EXPECT_TRUE(service.is_running());
  ASSERT_TRUE(service.capture_context().has_value());
  ASSERT_TRUE(service.stop().has_value());
  EXPECT_FALSE(service.is_running());
  EXPECT_FALSE(service.cache()->lock_ignoring_poison()->has_value());
}

TEST_F(ContextServiceTest, PoisonedCacheFailsEveryUse) {
  auto service = make();
  poison(*service.cache());
  const std::string poisoned = "poisoned lock: another task failed inside";
  EXPECT_EQ(service.capture_context().error().message(), "Platform error: Failed to lock context cache: " + poisoned);
  EXPECT_EQ(service.clear_cache().error().message(),
            "Platform error: Failed to lock context cache for clearing: " + poisoned);
  EXPECT_EQ(service.stop().error().message(), "Platform error: Failed to lock context cache for clearing: " + poisoned);
  EXPECT_EQ(service.update_config(with_context(false)).error().message(),
            "Platform error: Failed to lock context cache for clearing: " + poisoned);
}

TEST_F(ContextServiceTest, OnlyInitializeLogsAndAppliesTheSetting) {
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  auto service = make(true);
  EXPECT_TRUE(capture->records().empty());
  ASSERT_TRUE(service.initialize(with_context(false)).has_value());
  EXPECT_EQ(capture->messages(log::Level::Debug),
            std::vector<std::string>{"[CONTEXT] ContextAwarenessService initialized with enabled=false"});
  EXPECT_EQ(service.capture_context()->window_title, "Unknown");
}

TEST(DurationText, LargestUnitWithItsSignificantFraction) {
  struct Case {
    std::chrono::nanoseconds duration;
    const char* text;
  };
  for (auto [duration, text] : {Case{0ns, "0ns"}, Case{999ns, "999ns"}, Case{250us, "250µs"}, Case{1001ns, "1.001µs"},
                                Case{42500us, "42.5ms"}, Case{100ms, "100ms"}, Case{1500ms, "1.5s"},
                                Case{1000000001ns, "1.000000001s"}})
    EXPECT_EQ(support::duration_text(duration), text);
}

}  // namespace
}  // namespace velloran::services
