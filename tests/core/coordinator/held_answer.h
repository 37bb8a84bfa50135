#pragma once
// Callers that get no answer until the test lets them all go, as from another process that does
// not answer.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velloran::testing {

class HeldAnswer {
 public:
  // Bounded, so that a caller that waits for it fails the test instead of hanging it; once that
  // has happened the next callers pass at once.
  void wait() {
    std::unique_lock lock(mutex_);
    ++asked_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_ || answered_late_; });
    if (!released_) answered_late_ = true;
  }
  int asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  bool answered_late() {
    std::lock_guard lock(mutex_);
    return answered_late_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  bool released_ = false;
  bool answered_late_ = false;
};

}  // namespace velloran::testing
