#pragma once
// Owned threads whose waits a stop cuts short: each body is handed the owner's stop token, and
// stop_within requests it and joins them, waiting at most its limit. A later start runs again
// under a fresh token, so the owner can serve a process-wide slot that is stopped more than once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "support/expected.h"
#include "support/owned_threads.h"

namespace velloran::support {

class StoppableThreads {
 public:
  // Requests the stop and joins, however long it takes. Never run from one of its threads: a
  // thread cannot join itself.
  ~StoppableThreads();

  // Runs the body on a new thread; the error is the thread library's text.
  Expected<void, std::string> start(std::move_only_function<void(std::stop_token)> body);
  // Requests the stop of every thread started so far and waits at most the limit for them to
  // end; true when none runs any more. One still caught in a call outside the clock's waits is
  // left to end by itself (or with the process); a later stop joins it. A second call finds
  // nothing to wait for.
  bool stop_within(std::chrono::milliseconds limit);
  // Started and not yet ended.
  std::size_t running() const { return threads_.running(); }

 private:
  std::mutex stopping_;  // one stop at a time, so a fresh token never comes before the join
  std::mutex mutex_;
  std::stop_source source_;
  OwnedThreads threads_;
};

}  // namespace velloran::support
