#pragma once

#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::os {

// Starting a program and waiting until it ends. Arguments go to the program as they are: no
// shell sees them.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // The exit code once the program has ended (128 + the signal number when a signal ended it),
  // or the system's error text when it cannot be started.
  virtual Expected<int, std::string> run(const std::string& program, const std::vector<std::string>& args) = 0;
};

}  // namespace velloran::os
