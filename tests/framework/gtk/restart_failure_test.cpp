// "plugin:process|restart" when the program at its own path can no longer be started: the page
// is told so and the program goes on running.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "child_process.h"
#include "framework/gtk/gtk_app.h"
#include "framework/plugins/process_plugin.h"
#include "session_bus.h"
#include "support/expected.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"
#include "xvfb_server.h"

namespace velloran::framework::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarksVariable = "VELLORAN_RESTART_FAILURE_MARKS";

// The program side, run only as the child of the test below.
TEST(RestartFailureProbe, AsksForARestartItCannotHave) {
  const char* marks_folder = std::getenv(kMarksVariable);
  if (!marks_folder) GTEST_SKIP() << "started by RestartFailureTest only";
  const fs::path marks = marks_folder;
  if (fs::exists(marks / "started")) std::_Exit(3);
  std::ofstream(marks / "started");

  AppContext context;
  context.grants.allow("plugin:process|restart", {"settings"});
  auto built = GtkApp::Builder()
                   .arguments({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=RestartFailureProbe.*"})
                   .setup([&](const AppHandle& app) -> Expected<void, std::string> {
                     // What a broken update leaves behind: a file that may not be run.
                     fs::permissions(fs::read_symlink("/proc/self/exe"), fs::perms::owner_read | fs::perms::owner_write);
                     auto* gtk_app = static_cast<GtkApp*>(app.get());
                     gtk_app->router().route(Invocation{
                         .command = "plugin:process|restart",
                         .args = Json::object(),
                         .raw_payload = std::nullopt,
                         .window_label = "settings",
                         .window = nullptr,
                         .responder = Responder("plugin:process|restart",
                                                [marks, app](Answer answer) {
                                                  std::ofstream(marks / "answer")
                                                      << (answer ? "ok" : "error " + answer.error());
                                                  app->request_exit(7);
                                                }),
                     });
                     return {};
                   })
                   .build(std::move(context));
  ASSERT_TRUE(built) << built.error();
  (*built)->add_plugin(std::make_shared<ProcessPlugin>(**built));
  (*built)->run([](App&, RunEvent&) {});
}

TEST(RestartFailureTest, ThePageHearsOfItAndNothingEnds) {
  auto bus = fixtures::SessionBus::start();
  ASSERT_TRUE(bus) << bus.error();
  auto xvfb = fixtures::XvfbServer::start();
  ASSERT_TRUE(xvfb) << xvfb.error();
  fixtures::TempDir folder("velloran-restart-failure");
  const auto marks = folder.path() / "marks";
  fs::create_directory(marks);
  // A copy, so that the child may take the run bit off without touching the build.
  const auto program = folder.path() / "program";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program);

  auto environment = bus->environment();
  environment["DISPLAY"] = xvfb->display_name();
  environment["WAYLAND_DISPLAY"] = "";
  environment[kMarksVariable] = marks.string();
  auto status = fixtures::run_program({program.string(), "--gtest_filter=RestartFailureProbe.*", "--gtest_brief=1"},
                                      environment);
  ASSERT_TRUE(status) << status.error();
  // The exit the probe asked for after the answer, not a restart.
  EXPECT_EQ(*status, 7);
  EXPECT_EQ(fixtures::file_text(marks / "answer"),
            "error Failed to restart: " + program.string() + " cannot be started: Permission denied");
}

}  // namespace
}  // namespace velloran::framework::gtk
