#include "quit_requested.h"

namespace velloran::shell::entry {

std::atomic<bool>& quit_requested() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace velloran::shell::entry
