#pragma once
// A test program's window that holds the input focus on its own connection and thread: it
// writes down the characters typed into it and, on Ctrl+V, asks for the clipboard's text and
// writes down what it got, as an editor would.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace velloran::testing {

class TypingTarget {
 public:
  // A mapped top-level window with this WM_CLASS class, focused and marked active.
  TypingTarget(const std::string& display_name, const std::string& wm_class);
  ~TypingTarget();
  TypingTarget(const TypingTarget&) = delete;
  TypingTarget& operator=(const TypingTarget&) = delete;

  std::string typed() const;
  // Waits until at least that many bytes were typed; false when they did not come in time.
  bool wait_typed(std::size_t bytes, std::chrono::milliseconds limit) const;
  std::vector<std::string> pasted() const;

 private:
  void run();

  _XDisplay* display_;
  unsigned long window_;
  int wake_[2];
  std::atomic<bool> quit_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable typed_more_;
  std::string typed_;
  std::vector<std::string> pasted_;
  std::thread thread_;
};

}  // namespace velloran::testing
