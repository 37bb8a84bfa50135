// What the program leaves in its data folder after a dictation is for its user alone, even when
// it starts under umask 000 over files that an older version left readable.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "desktop_session.h"
#include "eventually.h"
#include "managers/history/history_manager.h"
#include "support/clock.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velloran::fixtures {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<float> one_second_tone() {
  std::vector<float> samples(PulseDaemon::kMicrophoneRate);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / PulseDaemon::kMicrophoneRate));
  return samples;
}

void press_right_ctrl(Display* display, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), down ? True : False, CurrentTime);
  XFlush(display);
}

// Entries with any group or other bit, with their modes.
std::vector<std::string> readable_by_others(const fs::path& folder) {
  std::vector<std::string> found;
  auto check = [&](const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    if (info.st_mode & 077) found.push_back(fmt::format("{} {:o}", path.string(), info.st_mode & 07777));
  };
  check(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) check(entry.path());
  return found;
}

TEST(PrivateFilesTest, AfterADictationUnderUmaskZeroNothingInTheDataFolderIsOpenToOthers) {
  auto session = DesktopSession::start(onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  // What an older version left behind under umask 022. The data folder itself is named by the
  // override and was there before: it is not the program's to change.
  fs::create_directories(desktop.data_dir() / "logs");
  std::ofstream(desktop.data_dir() / "logs" / "old.log") << "dictated words\n";
  ::chmod((desktop.data_dir() / "logs").c_str(), 0755);
  for (const auto& path : {desktop.data_dir() / "settings.json", desktop.data_dir() / "logs" / "old.log"})
    ::chmod(path.c_str(), 0644);

  const mode_t saved = ::umask(0);
  auto started = desktop.start_program();
  ::umask(saved);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";

  Display* keys = XOpenDisplay(desktop.display_name().c_str());
  ASSERT_NE(keys, nullptr);
  press_right_ctrl(keys, true);
  ASSERT_TRUE(desktop.feed_microphone(one_second_tone()));
  press_right_ctrl(keys, false);
  XCloseDisplay(keys);
  ASSERT_TRUE(eventually(
      [&] {
        // Opened only once the program made it, so the test's own umask makes no file here.
        if (!fs::exists(desktop.data_dir() / "history.db")) return false;
        auto history = managers::history::HistoryManager::create(desktop.data_dir() / "history.db",
                                                                 support::SystemClock::instance());
        if (!history) return false;
        auto recent = history->get_recent(10, 0);
        return recent && !recent->empty();
      },
      slow::kRecognition))
      << "no history row";
  EXPECT_EQ(desktop.stop_program(), 0);

  EXPECT_TRUE(fs::exists(desktop.data_dir() / "history.db"));
  EXPECT_TRUE(fs::exists(desktop.data_dir() / "audio"));
  EXPECT_EQ(readable_by_others(desktop.data_dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace velloran::fixtures
