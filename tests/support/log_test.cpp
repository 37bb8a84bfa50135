#include "log_capture.h"
#include "support/log.h"

#include <gtest/gtest.h>

using namespace velloran;

namespace {
struct Counting {
  int* formatted;
};
}  // namespace

template <>
struct fmt::formatter<Counting> : fmt::formatter<int> {
  auto format(const Counting& c, fmt::format_context& ctx) const {
    ++*c.formatted;
    return fmt::formatter<int>::format(*c.formatted, ctx);
  }
};

TEST(Log, ExcludedRecordsAreNeverFormatted) {
  int formatted = 0;
  fixtures::ScopedLogCapture capture(log::Level::Info);
  log::debug("core::coordinator", "{}", Counting{&formatted});
  EXPECT_EQ(formatted, 0);
  log::info("core::coordinator", "{}", Counting{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(capture->messages(log::Level::Info, "core::coordinator"), std::vector<std::string>{"1"});
}

TEST(Log, OffUntilSetUp) {
  log::set_max_level(log::Level::Off);
  auto sink = std::make_shared<log::CaptureSink>();
  log::add_sink(sink);
  log::error("any", "dropped");
  log::remove_sink(sink);
  EXPECT_TRUE(sink->records().empty());
}

TEST(Log, RecordsKeepTargetAndLevel) {
  fixtures::ScopedLogCapture capture;
  log::warn("settings", "[SETTINGS] {} -> {}", "a", 2);
  auto records = capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "settings");
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].message, "[SETTINGS] a -> 2");
  EXPECT_EQ(log::level_name(log::Level::Warn), "WARN");
}
