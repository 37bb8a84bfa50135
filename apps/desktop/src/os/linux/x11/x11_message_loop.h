#pragma once
// The message pump of a hook thread on X11: it waits on the X connections of the hooks
// installed on it and on a wake-up descriptor. The keys a hook holds back change without any X
// event, so whoever changes them wakes the pump; a hook whose grab was refused gets a turn
// every 10 ms until it has it.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "os/keyboard_hook.h"

namespace velloran::os::linux_os {

class X11MessageLoop final : public MessageLoop {
 public:
  class Source {
   public:
    virtual ~Source() = default;
    // Handles what has arrived; the descriptor to wait on, or -1 once the source is gone.
    virtual int service() = 0;
    // Wants another turn soon even without an event (a grab to try again).
    virtual bool needs_turn() { return false; }
  };

  static constexpr std::chrono::milliseconds kTurn{10};

  X11MessageLoop();
  ~X11MessageLoop() override;
  X11MessageLoop(const X11MessageLoop&) = delete;
  X11MessageLoop& operator=(const X11MessageLoop&) = delete;

  void run() override;
  void quit() override;

  void attach(std::weak_ptr<Source> source);
  // Makes a waiting run() look at its sources now.
  void wake() override;

 private:
  int wake_fd_;
  std::atomic<bool> quit_{false};
  std::mutex mutex_;
  std::vector<std::weak_ptr<Source>> sources_;
};

}  // namespace velloran::os::linux_os
