#include "os/sim/sim_cpu_topology.h"

namespace velloran::os::sim {

std::optional<std::size_t> SimCpuTopology::physical_cores() const {
  long long cores = cores_.load();
  if (cores < 0) return std::nullopt;
  return static_cast<std::size_t>(cores);
}

std::size_t SimCpuTopology::logical_processors() const { return logical_.load(); }

void SimCpuTopology::set_physical_cores(std::optional<std::size_t> cores) {
  cores_.store(cores ? static_cast<long long>(*cores) : -1);
}

void SimCpuTopology::set_logical_processors(std::size_t count) { logical_.store(count); }

std::optional<CpuTimes> SimCpuTopology::times() const {
  std::lock_guard lock(times_mutex_);
  return times_;
}

void SimCpuTopology::add_times(CpuTimes more) {
  std::lock_guard lock(times_mutex_);
  if (!times_) times_.emplace();
  times_->busy += more.busy;
  times_->total += more.total;
}

}  // namespace velloran::os::sim
