// "plugin:process|restart": the final exit runs first, then the executable found at start is
// started again with the same arguments, even when an update has meanwhile moved the old file
// away and put a new one at its path.

#include <glib.h>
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

constexpr const char* kMarksVariable = "VELLORAN_RESTART_PROBE_MARKS";

std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

// What the update leaves at the program's path: a program that notes how it was started.
void replace_own_executable() {
  const auto program = fs::read_symlink("/proc/self/exe");
  fs::rename(program, program.string() + ".old");
  std::ofstream(program) << "#!/bin/sh\n"
                            "[ -f \"$VELLORAN_RESTART_PROBE_MARKS/exited\" ] && echo after-exit > \"$VELLORAN_RESTART_PROBE_MARKS/order\"\n"
                            "printf '%s\\n' \"$0\" \"$@\" > \"$VELLORAN_RESTART_PROBE_MARKS/restarted\"\n";
  fs::permissions(program, fs::perms::owner_all);
}

// The program side, run only as the child of the test below.
TEST(RestartProbe, RestartsThroughTheProcessPlugin) {
  const char* marks_folder = std::getenv(kMarksVariable);
  if (!marks_folder) GTEST_SKIP() << "started by RestartTest only";
  const fs::path marks = marks_folder;
  // Started again as itself means the restart took the moved file: stop there.
  if (fs::exists(marks / "started")) std::_Exit(3);
  std::ofstream(marks / "started");

  AppContext context;
  context.grants.allow("plugin:process|restart", {"settings"});
  auto built = GtkApp::Builder()
                   .arguments(own_arguments())
                   .setup([&](const AppHandle& app) -> Expected<void, std::string> {
                     replace_own_executable();
                     g_timeout_add_seconds(
                         60,
                         [](gpointer) -> gboolean {
                           std::_Exit(2);
                           return G_SOURCE_REMOVE;
                         },
                         nullptr);
                     auto* gtk_app = static_cast<GtkApp*>(app.get());
                     gtk_app->router().route(Invocation{
                         .command = "plugin:process|restart",
                         .args = Json::object(),
                         .raw_payload = std::nullopt,
                         .window_label = "settings",
                         .window = nullptr,
                         .responder = Responder("plugin:process|restart", [](Answer) {}),
                     });
                     return {};
                   })
                   .build(std::move(context));
  ASSERT_TRUE(built) << built.error();
  (*built)->add_plugin(std::make_shared<ProcessPlugin>(**built));
  (*built)->run([&](App&, RunEvent& event) {
    if (std::holds_alternative<Exit>(event)) std::ofstream(marks / "exited");
  });
}

TEST(RestartTest, StartsTheExecutablePathReadAtStartAfterTheFinalExit) {
  auto bus = fixtures::SessionBus::start();
  ASSERT_TRUE(bus) << bus.error();
  auto xvfb = fixtures::XvfbServer::start();
  ASSERT_TRUE(xvfb) << xvfb.error();
  fixtures::TempDir folder("velloran-restart");
  const auto marks = folder.path() / "marks";
  fs::create_directory(marks);
  // A link of this test program that the child may move away without touching the build.
  const auto program = folder.path() / "program";
  std::error_code error;
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), program, error);
  if (error) fs::copy_file(fs::read_symlink("/proc/self/exe"), program);

  auto environment = bus->environment();
  environment["DISPLAY"] = xvfb->display_name();
  environment["WAYLAND_DISPLAY"] = "";
  environment[kMarksVariable] = marks.string();
  const std::vector<std::string> argv = {program.string(), "--gtest_filter=RestartProbe.*", "--gtest_brief=1"};
  auto status = fixtures::run_program(argv, environment);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(fs::exists(marks / "exited"));
  EXPECT_EQ(fixtures::file_text(marks / "order"), "after-exit\n");
  EXPECT_EQ(fixtures::file_text(marks / "restarted"), argv[0] + "\n" + argv[1] + "\n" + argv[2] + "\n");
}

}  // namespace
}  // namespace velloran::framework::gtk
