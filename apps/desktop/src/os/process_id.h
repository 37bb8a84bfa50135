#pragma once

#include <cstdint>

namespace velloran::os {

// The identifier of the running process.
std::uint32_t current_process_id();

}  // namespace velloran::os
