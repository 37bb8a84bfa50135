#pragma once
// The accessibility tree through AT-SPI. The library is not thread-safe, so every call runs
// on one worker thread of this object; a caller waits for it until its session's deadline,
// and each call into an application is bounded by the library's call timeout, so one that
// hangs holds the worker for that long at most. It reads the tree the
// session's accessibility bus offers; it never switches accessibility on for the session.
// The library's state is the process's, so a process has one of these.

#include <memory>
#include <mutex>

#include "os/ui_automation.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class AtspiAutomation final : public UiAutomation {
 public:
  AtspiAutomation();
  ~AtspiAutomation() override;

  Expected<void, std::string> initialize_thread() override;
  Expected<std::unique_ptr<AutomationSession>, std::string> connect(
      std::chrono::steady_clock::time_point deadline) override;

  class Worker;

 private:
  std::mutex start_mutex_;
  std::shared_ptr<Worker> worker_;
};

}  // namespace velloran::os::linux_os
