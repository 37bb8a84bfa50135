#include "os/linux/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "eventually.h"
#include "process_tree.h"
#include "temp_dir.h"

namespace velloran::os::linux_os {
namespace {

using namespace std::chrono_literals;

// Longer than any start on a busy machine: a watch ends early when its program ends.
constexpr auto kLongWatch = std::chrono::milliseconds(10min);


bool is_gone(pid_t pid) { return !std::ifstream("/proc/" + std::to_string(pid) + "/stat"); }

// Written by the started program itself.
pid_t pid_in(const std::filesystem::path& file) {
  pid_t pid = 0;
  fixtures::eventually([&] { return static_cast<bool>(std::ifstream(file) >> pid) && pid > 0; },
                       fixtures::slow::kProgramStart);
  return pid;
}

TEST(LinuxLauncher, AWatchedProgramGivesHowItEnded) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    Expected<std::optional<int>, std::string> outcome;
  };
  const Case cases[] = {
      {"sh", {"-c", "exit 0"}, 0},
      {"sh", {"-c", "exit 3"}, 3},
      {"sh", {"-c", "kill -KILL $$"}, 128 + SIGKILL},
      {"velloran-no-such-program", {}, std::unexpected(std::string("No such file or directory (os error 2)"))},
  };
  LinuxLauncher launcher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + (c.args.empty() ? "" : c.args.back()));
    EXPECT_EQ(launcher.start_watched(c.program, c.args, kLongWatch), c.outcome);
  }
}

// The launcher waits for nobody: a program still running after its watch runs on, is not held
// by the launcher's end, and every program it started is collected once it ends.
TEST(LinuxLauncher, ProgramsRunOnAfterTheWatchAndAreCollectedWhenTheyEnd) {
  fixtures::TempDir temp("launcher");
  const auto staying = temp.path() / "staying.pid";
  const auto ending = temp.path() / "ending.pid";
  {
    LinuxLauncher launcher;
    auto outcome =
        launcher.start_watched("sh", {"-c", "echo $$ > '" + staying.string() + "'; exec sleep 1000000"}, 100ms);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, std::nullopt);
    ASSERT_TRUE(launcher.spawn_detached("sh", {"-c", "echo $$ > '" + ending.string() + "'"}));
    const pid_t ended = pid_in(ending);
    ASSERT_GT(ended, 0);
    EXPECT_TRUE(fixtures::eventually([&] { return is_gone(ended); })) << "the ended program was not collected";
  }
  const pid_t running = pid_in(staying);
  ASSERT_GT(running, 0);
  EXPECT_TRUE(fixtures::process_runs(running));
  ::kill(running, SIGKILL);
}

}  // namespace
}  // namespace velloran::os::linux_os
