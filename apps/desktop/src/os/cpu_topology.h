#pragma once

#include <cstddef>
#include <optional>

namespace velloran::os {

// How many processors the machine has, as the system reports them.
class CpuTopology {
 public:
  virtual ~CpuTopology() = default;
  // Distinct processor cores; nothing when the system does not say.
  virtual std::optional<std::size_t> physical_cores() const = 0;
  // Hardware threads the process can run on; at least 1.
  virtual std::size_t logical_processors() const = 0;
};

}  // namespace velloran::os
