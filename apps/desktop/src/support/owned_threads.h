#pragma once
// Threads that belong to one owner: it starts them, and its end (or join) waits for every one
// of them, so no thread outlives what it uses. Finished threads are joined at the next start,
// so a long-lived owner does not gather them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/expected.h"

namespace velloran::support {

class OwnedThreads {
 public:
  OwnedThreads() = default;
  // Joins every thread. Run from one of them (its body let go of the last share of what holds
  // the owner), it leaves that one to end by itself: a thread cannot join itself.
  ~OwnedThreads();
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;

  // Runs the body on a new thread; the error is the thread library's text. What the body holds
  // is let go on that thread before it counts as ended.
  Expected<void, std::string> start(std::move_only_function<void()> body);
  // Waits for every thread started so far but the calling one.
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
  // Shared with the threads, so one that outlives the owner still has its entry to mark.
  struct Threads {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<Entry> entries;
  };
  // Moves out the entries the predicate picks, never the calling thread's, to be joined
  // without the lock.
  std::list<Entry> take(bool only_ended);

  std::shared_ptr<Threads> threads_ = std::make_shared<Threads>();
};

}  // namespace velloran::support
