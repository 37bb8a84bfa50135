#include <gtest/gtest.h>

#include "shell_fake_app.h"
#include "entry/lib.h"
#include "root/quit_requested.h"

namespace velloran::shell::entry {
namespace {

TEST(RunEventsTest, ExitIsRefusedUntilQuitWasChosen) {
  fixtures::ShellFakeApp app;
  // Only the final exit stops the copy from taking later starts.
  int final_exits = 0;
  app.set_run_event_handler(run_event_handler([&] { ++final_exits; }));
  quit_requested() = false;
  app.request_exit(0);
  EXPECT_EQ(app.exit_code(), std::nullopt);
  EXPECT_EQ(final_exits, 0);
  quit_requested() = true;
  app.request_exit(0);
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_EQ(final_exits, 1);
  quit_requested() = false;
}

}  // namespace
}  // namespace velloran::shell::entry
