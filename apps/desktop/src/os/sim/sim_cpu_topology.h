#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "os/cpu_topology.h"

namespace velloran::os::sim {

// Scripted processor counts: 4 cores and 8 threads until a test says otherwise.
class SimCpuTopology final : public CpuTopology {
 public:
  std::optional<std::size_t> physical_cores() const override;
  std::size_t logical_processors() const override;
  std::optional<CpuTimes> times() const override;

  // nullopt stands for "the system does not say".
  void set_physical_cores(std::optional<std::size_t> cores);
  void set_logical_processors(std::size_t count);
  // Each call adds to what times() reports; nothing is reported before the first.
  void add_times(CpuTimes more);

 private:
  std::atomic<long long> cores_ = 4;
  std::atomic<std::size_t> logical_ = 8;
  mutable std::mutex times_mutex_;
  std::optional<CpuTimes> times_;
};

}  // namespace velloran::os::sim
