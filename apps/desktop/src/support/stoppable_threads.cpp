#include "support/stoppable_threads.h"

#include <utility>

namespace velloran::support {

Expected<void, std::string> StoppableThreads::start(std::move_only_function<void(std::stop_token)> body) {
  // Held while the thread starts, so a stop that comes now joins it too.
  std::lock_guard lock(mutex_);
  return threads_.start([token = source_.get_token(), body = std::move(body)]() mutable { body(token); });
}

StoppableThreads::~StoppableThreads() {
  std::lock_guard lock(mutex_);
  source_.request_stop();
}

bool StoppableThreads::stop_within(std::chrono::milliseconds limit) {
  std::lock_guard one_stop(stopping_);
  {
    std::lock_guard lock(mutex_);
    source_.request_stop();
  }
  const bool ended = threads_.wait_for(limit);
  std::lock_guard lock(mutex_);
  source_ = std::stop_source();
  return ended;
}

}  // namespace velloran::support
