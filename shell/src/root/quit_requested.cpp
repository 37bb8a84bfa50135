#include "quit_requested.h"

namespace velloran::shell {

std::atomic<bool>& quit_requested() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace velloran::shell
