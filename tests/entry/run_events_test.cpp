#include <gtest/gtest.h>

#include "shell_fake_app.h"
#include "entry/lib.h"
#include "root/quit_requested.h"

namespace velloran::shell::entry {
namespace {

TEST(RunEventsTest, ExitIsRefusedUntilQuitWasChosen) {
  fixtures::ShellFakeApp app;
  app.set_run_event_handler(run_event_handler());
  quit_requested() = false;
  app.request_exit(0);
  EXPECT_EQ(app.exit_code(), std::nullopt);
  quit_requested() = true;
  app.request_exit(0);
  EXPECT_EQ(app.exit_code(), 0);
  quit_requested() = false;
}

}  // namespace
}  // namespace velloran::shell::entry
