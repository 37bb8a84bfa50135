#pragma once

#include <filesystem>
#include <set>
#include <string_view>

#include "os/cpu_topology.h"

namespace velloran::os::linux_os {

// Reads the core topology the kernel publishes under /sys/devices/system/cpu. The processors
// the process may use are those of its affinity mask, at most its control group's CPU quota.
class LinuxCpuTopology final : public CpuTopology {
 public:
  explicit LinuxCpuTopology(std::filesystem::path cpu_root = "/sys/devices/system/cpu",
                            std::filesystem::path cgroup_root = "/sys/fs/cgroup",
                            std::filesystem::path self_cgroup = "/proc/self/cgroup",
                            std::filesystem::path proc_stat = "/proc/stat");
  // Distinct (package, core) pairs among the cpuN entries; nothing when no entry has a topology.
  std::optional<std::size_t> physical_cores() const override;
  std::size_t logical_processors() const override;
  // From the proc_stat file's lines of the processors in the affinity mask.
  std::optional<CpuTimes> times() const override;

 private:
  std::optional<std::size_t> quota() const;

  std::filesystem::path cpu_root_;
  std::filesystem::path cgroup_root_;
  std::filesystem::path self_cgroup_;
  std::filesystem::path proc_stat_;
};

// The sum of the "cpuN" lines of a /proc/stat text whose N is in the set; iowait counts as
// idle, guest time is already inside user time. Nothing when no such line is readable.
std::optional<CpuTimes> cpu_times_of(std::string_view proc_stat_text, const std::set<int>& cpus);

}  // namespace velloran::os::linux_os
