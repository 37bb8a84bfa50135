#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velloran::os {

// Time the processors the process may run on have spent since boot, in the system's ticks.
struct CpuTimes {
  std::uint64_t busy = 0;   // running anything, this process included
  std::uint64_t total = 0;  // busy and idle
};

// How many processors the machine has, as the system reports them.
class CpuTopology {
 public:
  virtual ~CpuTopology() = default;
  // Distinct processor cores; nothing when the system does not say.
  virtual std::optional<std::size_t> physical_cores() const = 0;
  // Hardware threads the process can run on; at least 1.
  virtual std::size_t logical_processors() const = 0;
  // Nothing when the system does not say.
  virtual std::optional<CpuTimes> times() const { return std::nullopt; }
};

}  // namespace velloran::os
