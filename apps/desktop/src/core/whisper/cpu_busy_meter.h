#pragma once
// How much of the usable processors other work took while the user spoke. The engine's
// threads wait for each other at every step, so a thread whose processor is taken by other
// work stalls all of them: a run on a busy machine is faster with fewer threads.

#include <memory>
#include <mutex>
#include <optional>

#include "os/cpu_topology.h"

namespace velloran::core::whisper {

class CpuBusyMeter {
 public:
  explicit CpuBusyMeter(std::shared_ptr<const os::CpuTopology> cpu) : cpu_(std::move(cpu)) {}

  // Starts a measurement (once the state made ahead is ready, so that its own work is not counted).
  void mark();
  // Processors' worth of work done on the usable processors since the mark, and ends the
  // measurement; nothing without a mark, readable times or a tick between them.
  std::optional<double> take_busy_processors();

 private:
  std::shared_ptr<const os::CpuTopology> cpu_;
  std::mutex mutex_;
  std::optional<os::CpuTimes> marked_;
};

// The physical core count, or the logical processor count when the system does not say;
// never more than the processors the process may run on. Work measured beside the run takes
// two threads per processor it holds: the one it displaces and one left waiting for it.
int recognition_thread_count(const os::CpuTopology& cpu, std::optional<double> busy_processors = std::nullopt);

}  // namespace velloran::core::whisper
