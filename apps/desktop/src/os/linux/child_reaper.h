#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "support/file_descriptor.h"

namespace velloran::os::linux_os {

// The one thread that waits for the programs we start. A caller may watch its child's first
// moments; afterwards the child runs on and is reaped whenever it ends, without anybody waiting
// for it. Children still running when the reaper goes are left running.
class ChildReaper {
 public:
  ChildReaper();
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes the child over. Its exit code (128 + the signal number when a signal ended it) when it
  // ended within `watch`, nothing when it still runs.
  std::optional<int> adopt(pid_t pid, std::chrono::milliseconds watch);

 private:
  struct Child {
    support::FileDescriptor pidfd{-1};  // readable once the child has ended; empty where pidfds are missing
    bool watched = false;           // somebody waits for the exit code in adopt()
    std::optional<int> exit_code;
  };

  void run();
  void wake();
  // Collects every child that has ended; takes the lock.
  void reap_ended();

  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<pid_t, Child> children_;
  bool stopping_ = false;
  support::FileDescriptor wakeup_;  // an eventfd
  std::thread thread_;
};

}  // namespace velloran::os::linux_os
