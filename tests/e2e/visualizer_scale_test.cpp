// The visualizer beside the pointer on a display the desktop scales: its size is in logical
// pixels, like the overlay's, so it doubles with everything else at GDK_SCALE=2.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "desktop_session.h"
#include "eventually.h"
#include "machine_skip.h"
#include "x11_test_client.h"

// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velloran::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;
namespace slow = fixtures::slow;

struct Size {
  unsigned width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// The visualizer's window while it is shown.
std::optional<Size> shown_visualizer(fixtures::X11TestClient& x11) {
  const auto window = x11.find_window_of_class("VelloranVisualizerV2");
  XWindowAttributes attributes{};
  if (!window || !XGetWindowAttributes(x11.display(), *window, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  return Size{static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height)};
}

struct ScaleRow {
  const char* gdk_scale;
  Size recording;
};

class VisualizerScaleTest : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(VisualizerScaleTest, RecordingShowsThePillAtTheDesktopsScale) {
  const ScaleRow row = GetParam();
  if (fixtures::DesktopSession::program_path().empty())
    return fixtures::skip_on_this_machine("this build has no desktop shell");
  auto session = fixtures::DesktopSession::start(fixtures::onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  fixtures::DesktopSession& desktop = **session;
  // GDK reads its scale once at start, so the program gets it in its own environment.
  fixtures::EnvironmentChanges environment = desktop.environment();
  environment["GDK_SCALE"] = row.gdk_scale;
  auto program = fixtures::ChildProcess::start({fixtures::DesktopSession::program_path().string()}, environment);
  ASSERT_TRUE(program) << program.error();
  // The tray item registers once the hotkey listens.
  ASSERT_TRUE(eventually([&] { return !desktop.tray_watcher().items().empty(); }, slow::kProgramStart))
      << "the tray item never registered";

  fixtures::X11TestClient x11(desktop.display_name());
  Display* d = x11.display();
  const KeyCode right_ctrl = XKeysymToKeycode(d, XK_Control_R);
  XTestFakeKeyEvent(d, right_ctrl, True, CurrentTime);
  XFlush(d);
  std::optional<Size> shown;
  // The width glides from the hidden width to the recording one over a few frames.
  const bool recording = eventually([&] { return (shown = shown_visualizer(x11)) == row.recording; }, slow::kDesktop);
  XTestFakeKeyEvent(d, right_ctrl, False, CurrentTime);
  XFlush(d);
  EXPECT_TRUE(recording) << "the visualizer showed at "
                         << (shown ? std::to_string(shown->width) + "x" + std::to_string(shown->height) : "nothing");
}

INSTANTIATE_TEST_SUITE_P(GdkScales, VisualizerScaleTest,
                         ::testing::Values(ScaleRow{"1", {80, 40}}, ScaleRow{"2", {160, 80}}),
                         [](const auto& info) { return std::string("Scale") + info.param.gdk_scale; });

}  // namespace
}  // namespace velloran::e2e
