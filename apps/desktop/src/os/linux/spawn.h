#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::os::linux_os {

// Starts the program found on the search path with the argument vector as given (no shell);
// the child's id, or the errno value when it cannot be started.
Expected<pid_t, int> spawn_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace velloran::os::linux_os
