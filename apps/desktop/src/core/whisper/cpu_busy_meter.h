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

// How the engine's threads wait for each other at each step (engine_wait.h).
enum class EngineWaiting { Sleeping, Spinning };

// The physical core count, or the logical processor count when the system does not say;
// never more than the processors the process may run on. Work measured beside the run leaves
// only the processors it did not hold: a thread placed on a held processor gets a share of it
// (the scheduler gives each program about one share whatever its thread count) and the others
// wait for that thread at every step. So the run takes one thread per processor left free, and
// when the threads spin, two fewer per processor held (the one displaced and one left waiting).
int recognition_thread_count(const os::CpuTopology& cpu, std::optional<double> busy_processors = std::nullopt,
                             EngineWaiting waiting = EngineWaiting::Sleeping);

}  // namespace velloran::core::whisper
