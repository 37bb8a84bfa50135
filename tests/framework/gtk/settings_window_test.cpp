// The program's settings window on a real display: its size in device pixels at each GDK
// scale, a close that only hides it, and a second launch that shows it again.

#include <gtest/gtest.h>

#include <optional>

#include "child_process.h"
#include "desktop_session.h"
#include "eventually.h"
#include "machine_skip.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

// Last: its macros would break the headers above.
#include <X11/Xlib.h>

namespace velloran::fixtures {
namespace {

struct ScaleRow {
  const char* gdk_scale;
  int width;
  int height;
};

class SettingsWindowTest : public ::testing::TestWithParam<ScaleRow> {};

// What a window manager sends when the user clicks the close button.
void request_close(Display* display, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

TEST_P(SettingsWindowTest, MapsAtItsDeviceSizeHidesOnCloseAndShowsAgainOnASecondLaunch) {
  const ScaleRow row = GetParam();
  if (DesktopSession::program_path().empty()) return fixtures::skip_on_this_machine("this build has no desktop shell");
  DesktopSessionOptions options;
  options.settings = settings::AppSettings::default_settings(false);
  options.settings->onboarding_completed = true;
  options.settings->start_hidden = false;
  auto session = DesktopSession::start(options);
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  // GDK reads its scale once at start, so the program gets it in its own environment.
  EnvironmentChanges environment = desktop.environment();
  environment["GDK_SCALE"] = row.gdk_scale;
  auto program = ChildProcess::start({DesktopSession::program_path().string()}, environment);
  ASSERT_TRUE(program) << program.error();

  X11TestClient x11(desktop.display_name());
  const auto program_pid = static_cast<std::uint32_t>(program->pid());
  std::optional<unsigned long> settings;
  std::optional<X11WindowFacts> facts;
  auto shown = [&] {
    if (!settings) settings = x11.find_window(program_pid, "Velloran Settings");
    facts = settings ? x11_window_facts(x11.display(), *settings) : std::nullopt;
    return facts && facts->viewable;
  };
  ASSERT_TRUE(eventually(shown, slow::kWebEngine)) << "the settings window never showed";
  EXPECT_EQ(facts->width, row.width);
  EXPECT_EQ(facts->height, row.height);

  request_close(x11.display(), *settings);
  ASSERT_TRUE(eventually([&] { return !shown(); }, slow::kDesktop)) << "a close left it shown";
  EXPECT_TRUE(facts) << "a close destroyed the window instead of hiding it";

  auto second = run_program({DesktopSession::program_path().string()}, environment);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 0);
  EXPECT_TRUE(eventually(shown, slow::kProgramStart)) << "a second launch did not show it again";
}

INSTANTIATE_TEST_SUITE_P(GdkScales, SettingsWindowTest,
                         ::testing::Values(ScaleRow{"1", 788, 568}, ScaleRow{"2", 1576, 1136}),
                         [](const auto& info) { return std::string("Scale") + info.param.gdk_scale; });

}  // namespace
}  // namespace velloran::fixtures
