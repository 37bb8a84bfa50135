#pragma once
// A notification server that takes a toast and gives no answer until the test lets it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "os/toast_notifier.h"

namespace velloran::testing {

class SilentToastServer final : public os::ToastNotifier {
 public:
  Expected<void, std::string> show(std::string_view, std::string_view, std::string_view) override {
    std::unique_lock lock(mutex_);
    ++asked_;
    changed_.notify_all();
    // Bounded, so that a caller that waits for it fails the test instead of hanging it; once
    // that has happened the next toasts fail at once.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_ || answered_late_; });
    if (!released_) answered_late_ = true;
    return std::unexpected(std::string("no answer"));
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
