#include "core/whisper/cpu_busy_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velloran::core::whisper {

void CpuBusyMeter::mark() {
  auto now = cpu_->times();
  std::lock_guard lock(mutex_);
  marked_ = now;
}

std::optional<double> CpuBusyMeter::take_busy_processors() {
  std::optional<os::CpuTimes> since;
  {
    std::lock_guard lock(mutex_);
    since = std::exchange(marked_, std::nullopt);
  }
  auto now = cpu_->times();
  if (!since || !now || now->total <= since->total || now->busy < since->busy) return std::nullopt;
  const double share = double(now->busy - since->busy) / double(now->total - since->total);
  return std::min(1.0, share) * double(cpu_->logical_processors());
}

int recognition_thread_count(const os::CpuTopology& cpu, std::optional<double> busy_processors, EngineWaiting waiting) {
  std::size_t usable = cpu.logical_processors();
  std::size_t count = cpu.physical_cores().value_or(0);
  // More threads than the process may run on only take turns on the same processors.
  if (count == 0 || count > usable) count = usable;
  if (busy_processors) {
    const double threads_per_busy_processor = waiting == EngineWaiting::Spinning ? 2.0 : 1.0;
    const double free = double(usable) - threads_per_busy_processor * *busy_processors;
    count = std::min(count, static_cast<std::size_t>(std::max(1.0, std::round(free))));
  }
  return static_cast<int>(std::clamp<std::size_t>(count, 1, std::numeric_limits<int>::max()));
}

}  // namespace velloran::core::whisper
