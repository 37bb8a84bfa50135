#include "os/linux/cpu_topology.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/whisper/cpu_busy_meter.h"
#include "core/whisper/transcription.h"
#include "os/sim/sim_cpu_topology.h"
#include "temp_dir.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

void add_cpu(const fs::path& root, int cpu, std::optional<int> package, std::optional<int> core) {
  auto topology = root / ("cpu" + std::to_string(cpu)) / "topology";
  fs::create_directories(topology);
  if (package) std::ofstream(topology / "physical_package_id") << *package << "\n";
  if (core) std::ofstream(topology / "core_id") << *core << "\n";
}

TEST(LinuxCpuTopology, CountsDistinctCoresOfEachPackage) {
  fixtures::TempDir dir;
  // Two packages with two cores each, the first core of each with two hardware threads,
  // and one processor that is offline (no topology).
  add_cpu(dir.path(), 0, 0, 0);
  add_cpu(dir.path(), 1, 0, 0);
  add_cpu(dir.path(), 2, 0, 1);
  add_cpu(dir.path(), 3, 1, 0);
  add_cpu(dir.path(), 4, 1, 0);
  add_cpu(dir.path(), 5, 1, 1);
  add_cpu(dir.path(), 6, std::nullopt, std::nullopt);
  fs::create_directories(dir.path() / "cpufreq");
  fs::create_directories(dir.path() / "cpuidle" / "topology");
  EXPECT_EQ(os::linux_os::LinuxCpuTopology(dir.path()).physical_cores(), 4u);
}

TEST(LinuxCpuTopology, NothingWithoutTopology) {
  fixtures::TempDir dir;
  add_cpu(dir.path(), 0, std::nullopt, std::nullopt);
  EXPECT_EQ(os::linux_os::LinuxCpuTopology(dir.path()).physical_cores(), std::nullopt);
  EXPECT_EQ(os::linux_os::LinuxCpuTopology(dir.path() / "missing").physical_cores(), std::nullopt);
}

TEST(LinuxCpuTopology, ThisMachineReportsItsCores) {
  os::linux_os::LinuxCpuTopology topology;
  EXPECT_GE(topology.logical_processors(), 1u);
  auto cores = topology.physical_cores();
  ASSERT_TRUE(cores.has_value());
  EXPECT_GE(*cores, 1u);
  // The cores are the machine's; the processors only those this process may run on.
  const auto online = static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_LE(*cores, online);
  EXPECT_LE(topology.logical_processors(), online);
}

TEST(LinuxCpuTimes, SumsTheLinesOfTheGivenProcessors) {
  const std::string stat =
      "cpu  900 90 900 9000 90 9 9 9 0 0\n"
      "cpu0 100 10 100 1000 10 1 1 1 0 0\n"
      "cpu1 200 20 200 2000 20 2 2 2 0 0\n"
      "cpu2 300 30 300 3000 30 3 3 3 0 0\n"
      "cpu3 400\n"
      "intr 12345 1 2 3\n"
      "cpu10 1 0 0 1 0\n";
  struct Case {
    std::set<int> cpus;
    std::optional<os::CpuTimes> times;
  };
  const Case cases[] = {
      {{1}, os::CpuTimes{426, 2446}},
      {{0, 2}, os::CpuTimes{213 + 639, 1223 + 3669}},
      {{3}, std::nullopt},  // too short to read
      {{10}, os::CpuTimes{1, 2}},
      {{4, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto times = os::linux_os::cpu_times_of(stat, c.cpus);
    ASSERT_EQ(times.has_value(), c.times.has_value()) << ::testing::PrintToString(c.cpus);
    if (!times) continue;
    EXPECT_EQ(times->busy, c.times->busy) << ::testing::PrintToString(c.cpus);
    EXPECT_EQ(times->total, c.times->total) << ::testing::PrintToString(c.cpus);
  }
}

TEST(LinuxCpuTimes, ThisProcessorsTimesGrow) {
  os::linux_os::LinuxCpuTopology topology;
  auto before = topology.times();
  ASSERT_TRUE(before.has_value());
  volatile std::uint64_t spin = 0;
  for (int i = 0; i < 50'000'000; ++i) spin = spin + 1;
  auto after = topology.times();
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(after->busy, before->busy);
  EXPECT_GE(after->total - before->total, after->busy - before->busy);
}

TEST(RecognitionThreadCount, PhysicalCoresElseLogicalProcessors) {
  os::sim::SimCpuTopology cpu;
  cpu.set_logical_processors(12);
  cpu.set_physical_cores(6);
  EXPECT_EQ(core::whisper::recognition_thread_count(cpu), 6);
  cpu.set_physical_cores(0);
  EXPECT_EQ(core::whisper::recognition_thread_count(cpu), 12);
  cpu.set_physical_cores(std::nullopt);
  EXPECT_EQ(core::whisper::recognition_thread_count(cpu), 12);
}

}  // namespace
}  // namespace velloran
