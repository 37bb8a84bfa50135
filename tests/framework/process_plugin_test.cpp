#include "framework/plugins/process_plugin.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "shell_fake_app.h"
#include "support/log.h"

namespace velloran::framework {
namespace {

TEST(ProcessPlugin, ARestartThatCannotHappenFailsTheCallAndEndsNothing) {
  fixtures::ShellFakeApp app;
  app.router().add_plugin(std::make_shared<ProcessPlugin>(app));
  PermissionGrants grants;
  grants.allow("plugin:process|restart", {"settings"});
  app.router().set_grants(std::move(grants));
  fixtures::ScopedLogCapture capture(log::Level::Error);

  app.fail("request_restart", "/opt/velloran/velloran cannot be started: Permission denied");
  auto refused = app.invoke("plugin:process|restart", Json::object(), "settings");
  EXPECT_EQ(refused.answer(), Answer(std::unexpected(std::string(
                                  "Failed to restart: /opt/velloran/velloran cannot be started: Permission denied"))));
  EXPECT_FALSE(app.restart_requested());
  EXPECT_FALSE(app.exit_code());
  EXPECT_EQ(capture->messages(log::Level::Error, "framework::process").size(), 1u);

  app.clear_failure("request_restart");
  auto restarted = app.invoke("plugin:process|restart", Json::object(), "settings");
  EXPECT_EQ(restarted.answer(), Answer(Json(nullptr)));
  EXPECT_TRUE(app.restart_requested());
}

}  // namespace
}  // namespace velloran::framework
