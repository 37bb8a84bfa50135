#include "os/linux/cpu_topology.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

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
