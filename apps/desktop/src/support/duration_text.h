#pragma once
// A duration as a number with the largest unit that keeps it at one or more, with every
// significant fraction digit: 1.5s, 42.5ms, 250µs, 0ns.

#include <chrono>
#include <string>

namespace velloran::support {

std::string duration_text(std::chrono::nanoseconds duration);

}  // namespace velloran::support
