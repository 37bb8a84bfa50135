// The programs tests start must not outlive a test process that is killed.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "session_bus.h"

namespace velloran::fixtures {
namespace {

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A middle process adopts the orphan as subreaper, so the grandchild's end can be read back.
TEST(ChildProcessTest, ChildDiesWhenItsStarterIsKilled) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t reaper = fork();
  ASSERT_GE(reaper, 0);
  if (reaper == 0) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    alarm(30);  // a surviving grandchild would otherwise keep this wait forever
    pid_t starter = fork();
    if (starter == 0) {
      auto child = ChildProcess::start({"sleep", "1000"});
      if (!child) _exit(2);
      pid_t pid = child->pid();
      (void)!write(report[1], &pid, sizeof pid);
      raise(SIGKILL);
    }
    wait_for(starter);
    pid_t grandchild = -1;
    if (read(report[0], &grandchild, sizeof grandchild) != sizeof grandchild) _exit(3);
    int status = wait_for(grandchild);
    _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 0 : 4);
  }
  close(report[0]);
  close(report[1]);
  int status = wait_for(reaper);
  ASSERT_TRUE(WIFEXITED(status)) << "the started program outlived its starter";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

bool gone_or_zombie(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(status, line)) return true;
  return line[line.rfind(')') + 2] == 'Z';
}

// What a bus starts on demand is no child of the test; it must still go with the bus.
TEST(ChildProcessTest, AnOrphanWithTheBusEnvironmentEndsWithTheBus) {
  pid_t orphan = -1;
  {
    auto bus = SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    auto started = start_reporting({"sh", "-c", "sleep 1000 >/dev/null 2>&1 & echo $! >&{fd}"}, bus->environment());
    ASSERT_TRUE(started) << started.error();
    orphan = std::stoi(started->report);
    EXPECT_EQ(started->process.wait(), 0);
    ASSERT_FALSE(gone_or_zombie(orphan));
  }
  EXPECT_TRUE(gone_or_zombie(orphan));
}

TEST(ChildProcessTest, MissingProgramIsReportedByStart) {
  auto child = ChildProcess::start({"velloran-no-such-program"});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "velloran-no-such-program: No such file or directory");
}

TEST(ChildProcessTest, ExitStatusAndKeptDescriptorReachTheCaller) {
  EXPECT_EQ(run_program({"sh", "-c", "exit 7"}), 7);
  auto reported = start_reporting({"sh", "-c", "echo ready >&{fd}"});
  ASSERT_TRUE(reported.has_value()) << reported.error();
  EXPECT_EQ(reported->report, "ready");
}

}  // namespace
}  // namespace velloran::fixtures
