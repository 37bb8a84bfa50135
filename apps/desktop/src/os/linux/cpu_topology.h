#pragma once

#include <filesystem>

#include "os/cpu_topology.h"

namespace velloran::os::linux_os {

// Reads the core topology the kernel publishes under /sys/devices/system/cpu.
class LinuxCpuTopology final : public CpuTopology {
 public:
  explicit LinuxCpuTopology(std::filesystem::path cpu_root = "/sys/devices/system/cpu");
  // Distinct (package, core) pairs among the cpuN entries; nothing when no entry has a topology.
  std::optional<std::size_t> physical_cores() const override;
  std::size_t logical_processors() const override;

 private:
  std::filesystem::path cpu_root_;
};

}  // namespace velloran::os::linux_os
