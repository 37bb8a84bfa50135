#include "os/process_id.h"

#include <unistd.h>

namespace velloran::os {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace velloran::os
