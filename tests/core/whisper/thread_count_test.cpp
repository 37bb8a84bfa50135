#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>
#include <thread>
#include <vector>

#include "core/whisper/cpu_busy_meter.h"
#include "core/whisper/transcription.h"
#include "machine_skip.h"
#include "os/linux/cpu_quota.h"
#include "os/linux/cpu_topology.h"
#include "temp_dir.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// The count the product picks on a thread pinned to the given processors (a new thread takes
// its mask from the process, so this is what a pinned process sees).
int thread_count_pinned_to(std::vector<int> cpus) {
  int count = -1;
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) return;
    count = core::whisper::recognition_thread_count(os::linux_os::LinuxCpuTopology());
  }).join();
  return count;
}

TEST(RecognitionThreadCount, FollowsTheAffinityMask) {
  auto cpus = allowed_cpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(thread_count_pinned_to({cpus[0]}), 1);
  if (cpus.size() < 2) return fixtures::skip_on_this_machine("only one processor to run on");
  EXPECT_EQ(thread_count_pinned_to({cpus[0], cpus[1]}), 2);
}

TEST(CpuQuota, WholeProcessorsRoundedUp) {
  struct Case {
    long quota, period;
    std::optional<std::size_t> processors;
  };
  for (auto [quota, period, processors] : std::vector<Case>{
           {200000, 100000, 2}, {150000, 100000, 2}, {50000, 100000, 1}, {-1, 100000, std::nullopt}, {100000, 0, std::nullopt}})
    EXPECT_EQ(os::linux_os::quota_processors(quota, period), processors) << quota << "/" << period;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

TEST(CpuQuota, TightestOfTheGroupAndItsAncestors) {
  fixtures::TempDir root;
  // Unified hierarchy: no limit on the group itself, 1.5 processors on its parent.
  write(root.path() / "user.slice/app/cpu.max", "max 100000");
  write(root.path() / "user.slice/cpu.max", "150000 100000");
  EXPECT_EQ(os::linux_os::cgroup_cpu_limit(root.path(), "0::/user.slice/app\n"), 2u);
  // Version 1, with the controller mounted together with cpuacct.
  write(root.path() / "cpu,cpuacct/job/cpu.cfs_quota_us", "100000");
  write(root.path() / "cpu,cpuacct/job/cpu.cfs_period_us", "100000");
  EXPECT_EQ(os::linux_os::cgroup_cpu_limit(root.path(), "4:memory:/job\n3:cpu,cpuacct:/job\n"), 1u);
  EXPECT_EQ(os::linux_os::cgroup_cpu_limit(root.path(), "0::/elsewhere\n4:memory:/job\n"), std::nullopt);
}

}  // namespace
}  // namespace velloran
