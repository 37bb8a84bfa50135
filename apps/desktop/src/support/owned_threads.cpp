#include "support/owned_threads.h"

#include <system_error>
#include <utility>

namespace velloran::support {

Expected<void, std::string> OwnedThreads::start(std::move_only_function<void()> body) {
  for (auto& entry : take(true)) entry.thread.join();
  std::lock_guard lock(mutex_);
  auto entry = threads_.emplace(threads_.end());
  try {
    // The thread marks its own entry; the entry stays in the list until it is joined.
    entry->thread = std::thread([this, entry, body = std::move(body)]() mutable {
      body();
      {
        std::lock_guard ended(mutex_);
        entry->ended = true;
      }
      ended_.notify_all();
    });
  } catch (const std::system_error& e) {
    threads_.erase(entry);
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void OwnedThreads::join() {
  for (;;) {
    auto taken = take(false);
    if (taken.empty()) return;
    for (auto& entry : taken) entry.thread.join();
  }
}

bool OwnedThreads::wait_for(std::chrono::milliseconds limit) {
  bool all_ended;
  {
    std::unique_lock lock(mutex_);
    all_ended = ended_.wait_for(lock, limit, [&] {
      for (const auto& entry : threads_)
        if (!entry.ended) return false;
      return true;
    });
  }
  if (all_ended) join();
  return all_ended;
}

std::size_t OwnedThreads::running() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& entry : threads_) count += entry.ended ? 0 : 1;
  return count;
}

std::list<OwnedThreads::Entry> OwnedThreads::take(bool only_ended) {
  std::lock_guard lock(mutex_);
  std::list<Entry> taken;
  for (auto it = threads_.begin(); it != threads_.end();) {
    auto next = std::next(it);
    if (!only_ended || it->ended) taken.splice(taken.end(), threads_, it);
    it = next;
  }
  return taken;
}

}  // namespace velloran::support
