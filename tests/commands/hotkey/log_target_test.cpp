// The hotkey commands log under their own module's target.

#include "glue_fixture.h"
#include "commands/hotkey/binding_commands.h"
#include "log_capture.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

class HotkeyLogTarget : public GlueFixture {};

TEST_F(HotkeyLogTarget, LinesGoOutUnderHotkey) {
  start({});
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  ASSERT_TRUE(commands::hotkey::suspend_binding(*state_).has_value());
  EXPECT_EQ(capture->messages(log::Level::Info, "hotkey"),
            (std::vector<std::string>{"Suspending primary hotkey binding on Windows",
                                      "Hotkey suspended successfully on Windows"}));
}

}  // namespace
}  // namespace velloran::testing
