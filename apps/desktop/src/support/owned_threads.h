#pragma once
// Threads that belong to one owner: it starts them, and its end (or join) waits for every one
// of them, so no thread outlives what it uses. Finished threads are joined at the next start,
// so a long-lived owner does not gather them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "support/expected.h"

namespace velloran::support {

class OwnedThreads {
 public:
  OwnedThreads() = default;
  // Joins every thread. Never run from one of them: a thread cannot join itself.
  ~OwnedThreads() { join(); }
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;

  // Runs the body on a new thread; the error is the thread library's text.
  Expected<void, std::string> start(std::move_only_function<void()> body);
  // Waits for every thread started so far.
  void join();
  // Waits at most the limit for every thread started so far to end; true when none still runs.
  bool wait_for(std::chrono::milliseconds limit);
  // Started and not yet ended.
  std::size_t running() const;

 private:
  struct Entry {
    std::thread thread;
    bool ended = false;
  };
  // Moves out the entries the predicate picks, to be joined without the lock.
  std::list<Entry> take(bool only_ended);

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Entry> threads_;
};

}  // namespace velloran::support
