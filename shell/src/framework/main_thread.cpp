#include "framework/main_thread.h"

#include <atomic>

#include "support/invariant.h"

namespace velloran::framework {

namespace {
std::atomic<std::thread::id>& main_thread_slot() {
  static std::atomic<std::thread::id> slot;
  return slot;
}
}  // namespace

MainThreadMark::MainThreadMark() : before_(main_thread_slot().exchange(std::this_thread::get_id())) {}

MainThreadMark::~MainThreadMark() { main_thread_slot().store(before_); }

void require_main_thread() {
  VELLORAN_INVARIANT(main_thread_slot().load() == std::this_thread::get_id(),
                     "main-thread work runs on another thread");
}

}  // namespace velloran::framework
