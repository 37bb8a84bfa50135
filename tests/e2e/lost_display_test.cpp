// The X server goes away in the middle of a recording: the program ends as on SIGTERM, with the
// system volume it lowered for the recording put back.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <regex>

#include "desktop_dictation.h"
#include "desktop_session.h"
#include "eventually.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velloran::fixtures {
namespace {

using namespace std::chrono_literals;

// The test sink's volume in percent, read back from the sound server; -1 when unreadable.
int sink_volume_percent(const PulseDaemon& pulse) {
  const std::string command = "pactl --server='" + pulse.server() + "' get-sink-volume " + PulseDaemon::kSinkName;
  std::FILE* out = ::popen(command.c_str(), "r");
  if (!out) return -1;
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  ::pclose(out);
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(R"(/\s*(\d+)%)"))) return -1;
  return std::stoi(found[1]);
}

TEST(LostDisplayTest, TheXServerKilledDuringARecordingEndsTheProgramCleanlyWithTheVolumeBack) {
  auto session = DesktopSession::start(onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  ASSERT_EQ(sink_volume_percent(desktop.pulse()), 100);
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";

  Display* keys = XOpenDisplay(desktop.display_name().c_str());
  ASSERT_NE(keys, nullptr);
  XTestFakeKeyEvent(keys, XKeysymToKeycode(keys, XK_Control_R), True, CurrentTime);
  XSync(keys, False);
  // Closed before the server goes, or Xlib would end this test process.
  XCloseDisplay(keys);
  ASSERT_TRUE(eventually([&] { return sink_volume_percent(desktop.pulse()) < 50; }, slow::kSoundServer))
      << "the recording never lowered the volume";

  ASSERT_EQ(::kill(desktop.display_pid(), SIGKILL), 0);
  EXPECT_EQ(desktop.wait_for_program(), 0);
  EXPECT_EQ(sink_volume_percent(desktop.pulse()), 100);
  EXPECT_FALSE(
      e2e::lines_with(desktop.data_dir() / "logs", "Lost the connection to the X server; shutting down").empty());
}

}  // namespace
}  // namespace velloran::fixtures
