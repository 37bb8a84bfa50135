#include "notifications/notifications.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "shell_fake_app.h"
#include "support/log.h"

using namespace velloran;
using namespace velloran::shell::notifications;
using framework::Json;

namespace {

struct Notifications : ::testing::Test {
  std::shared_ptr<framework::FakeApp> fake = std::make_shared<fixtures::ShellFakeApp>();
  framework::AppHandle app = fake;
  fixtures::ScopedLogCapture capture;
};

struct LevelCase {
  std::string level;
  std::optional<std::string> wire;
  log::Level log_level;
  std::string log_line;
};

TEST_F(Notifications, LevelIsChosenByFullLowerCasingWithNothingTrimmed) {
  const std::vector<LevelCase> cases{
      {"ERROR", "error", log::Level::Error, "[NOTIFICATION] Error: t - m"},
      {"Warning", "warning", log::Level::Warn, "[NOTIFICATION] Warning: t - m"},
      {"success", "success", log::Level::Info, "[NOTIFICATION] Success: t - m"},
      {"INFO", "info", log::Level::Info, "[NOTIFICATION] Info: t - m"},
      // A dotted capital I lower-cases to "i" with a combining dot, which is no level.
      {"\u0130NFO", std::nullopt, log::Level::Info, ""},
      {" info", std::nullopt, log::Level::Info, ""},
      {"critical", std::nullopt, log::Level::Info, ""},
      {"", std::nullopt, log::Level::Info, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    capture->clear();
    const std::size_t before = fake->emissions().size();
    auto result = emit_notification(app, c.level, "t", "m");
    auto emissions = fake->emissions();
    if (!c.wire) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "Invalid notification level: " + c.level);
      EXPECT_EQ(emissions.size(), before);
      EXPECT_TRUE(capture->records().empty());
      continue;
    }
    ASSERT_TRUE(result);
    ASSERT_EQ(emissions.size(), before + 1);
    EXPECT_EQ(emissions.back().event, "notification");
    EXPECT_FALSE(emissions.back().target);
    EXPECT_EQ(emissions.back().payload["level"], *c.wire);
    EXPECT_EQ(capture->messages(c.log_level, kLogTarget), std::vector<std::string>{c.log_line});
  }
}

TEST_F(Notifications, PayloadsHaveTheirExactJson) {
  ASSERT_TRUE(emit_notification(app, "warning", "Title", "Message"));
  emit_critical_error(app, "Boom", "It broke", std::nullopt);
  emit_critical_error(app, "Boom", "It broke", "trace");
  auto emissions = fake->emissions();
  ASSERT_EQ(emissions.size(), 3u);
  EXPECT_EQ(emissions[0].payload.dump(), R"({"level":"warning","title":"Title","message":"Message"})");
  EXPECT_EQ(emissions[1].event, "critical-error");
  EXPECT_EQ(emissions[1].payload.dump(), R"({"title":"Boom","message":"It broke","details":null})");
  EXPECT_EQ(emissions[2].payload.dump(), R"({"title":"Boom","message":"It broke","details":"trace"})");
  EXPECT_EQ(capture->messages(log::Level::Error, kLogTarget),
            (std::vector<std::string>{"[CRITICAL ERROR] Boom - It broke", "[CRITICAL ERROR] Boom - It broke",
                                      "[CRITICAL ERROR DETAILS] trace"}));
  EXPECT_EQ(to_json(NotificationPayload{NotificationLevel::Success, "a", "b", "go"}).dump(),
            R"({"level":"success","title":"a","message":"b","action":"go"})");
}

TEST_F(Notifications, EmptyTitleAndMessageAreStillLoggedAndEmitted) {
  notify_info(app, "", "");
  EXPECT_EQ(capture->messages(log::Level::Info, kLogTarget), std::vector<std::string>{"[NOTIFICATION] Info:  - "});
  ASSERT_EQ(fake->emissions().size(), 1u);
  EXPECT_EQ(fake->emissions()[0].payload.dump(), R"({"level":"info","title":"","message":""})");
}

TEST_F(Notifications, FailedEmissionIsLoggedAndTheResultStaysSuccess) {
  fake->fail("emit", "page gone");
  EXPECT_TRUE(emit_notification(app, "Success", "t", "m"));
  EXPECT_TRUE(emit_notification(app, "error", "t", "m"));
  emit_critical_error(app, "t", "m", std::nullopt);
  auto errors = capture->messages(log::Level::Error, kLogTarget);
  EXPECT_EQ(errors, (std::vector<std::string>{"Failed to emit success notification: page gone",
                                              "[NOTIFICATION] Error: t - m",
                                              "Failed to emit error notification: page gone",
                                              "[CRITICAL ERROR] t - m", "Failed to emit critical error dialog: page gone"}));
}

}  // namespace
