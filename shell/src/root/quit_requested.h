#pragma once

#include <atomic>

namespace velloran::shell {

// Set when the user chose Quit; until then the application refuses to end.
std::atomic<bool>& quit_requested();

}  // namespace velloran::shell
