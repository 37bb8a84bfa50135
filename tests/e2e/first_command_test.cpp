// The README's first command as it stands: scripts/run builds the program, configured as a
// newcomer's first build is, and execs it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_session.h"
#include "eventually.h"
#include "process_sweep.h"

namespace velloran::fixtures {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// scripts/test names the folder it built through scripts/run's own build; any other build keeps
// scripts/run away from its own folder, whose configuration it would change: a folder beside
// this test program.
std::string run_build_dir() {
  const char* named = std::getenv("VELLORAN_RUN_BUILD_DIR");
  if (named != nullptr && *named != '\0') return named;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "first-command").string();
}

TEST(FirstCommand, StartsTheProgramHiddenInTheTrayAndSigtermEndsItWithZeroLeavingNothing) {
  auto session = DesktopSession::start(onboarded_session(true, false));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  // The session's private HOME would otherwise send the build to a cache of its own.
  ASSERT_TRUE(desktop.start_program_through({"env", "VELLORAN_BUILD_DIR=" + run_build_dir(),
                                             "VELLORAN_CACHE_DIR=" VELLORAN_WHISPER_CACHE,
                                             VELLORAN_SOURCE_DIR "/scripts/run"}));
  // Long enough for a first build of the test's own folder.
  ASSERT_TRUE(desktop.wait_until_program_runs(30min)) << desktop.log_tail();
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";

  EXPECT_EQ(desktop.stop_program(), 0) << desktop.log_tail();
  // SIGTERM is handled only once the start is done, so the coordinator's loop ran, and the exit ended it.
  EXPECT_THAT(desktop.log_lines_with("ApplicationCoordinator event loop thread st"),
              ElementsAre(HasSubstr("starting"), HasSubstr("stopped")))
      << desktop.log_tail();
  // Its web processes, their sandbox and its helpers carry its data folder in their environment.
  EXPECT_TRUE(eventually([&] { return processes_mentioning(desktop.data_dir().string()).empty(); }, 30s))
      << processes_mentioning(desktop.data_dir().string()).size() << " processes left running";
}

}  // namespace
}  // namespace velloran::fixtures
