#include "support/owned_threads.h"

#include <system_error>
#include <utility>

namespace velloran::support {

OwnedThreads::~OwnedThreads() {
  join();
  // Left only when the end runs on one of the threads: that one ends by itself, holding the
  // shared entries until it has marked its own.
  std::lock_guard lock(threads_->mutex);
  for (auto& entry : threads_->entries) entry.thread.detach();
}

Expected<void, std::string> OwnedThreads::start(std::move_only_function<void()> body) {
  for (auto& entry : take(true)) entry.thread.join();
  std::lock_guard lock(threads_->mutex);
  auto entry = threads_->entries.emplace(threads_->entries.end());
  try {
    // The thread marks its own entry; the entry stays in the list until it is joined.
    entry->thread = std::thread([threads = threads_, entry, body = std::move(body)]() mutable {
      body();
      body = nullptr;
      {
        std::lock_guard ended(threads->mutex);
        entry->ended = true;
      }
      threads->ended.notify_all();
    });
  } catch (const std::system_error& e) {
    threads_->entries.erase(entry);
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
    std::unique_lock lock(threads_->mutex);
    all_ended = threads_->ended.wait_for(lock, limit, [&] {
      for (const auto& entry : threads_->entries)
        if (!entry.ended) return false;
      return true;
    });
  }
  if (all_ended) join();
  return all_ended;
}

std::size_t OwnedThreads::running() const {
  std::lock_guard lock(threads_->mutex);
  std::size_t count = 0;
  for (const auto& entry : threads_->entries) count += entry.ended ? 0 : 1;
  return count;
}

std::list<OwnedThreads::Entry> OwnedThreads::take(bool only_ended) {
  const auto caller = std::this_thread::get_id();
  std::lock_guard lock(threads_->mutex);
  std::list<Entry> taken;
  for (auto it = threads_->entries.begin(); it != threads_->entries.end();) {
    auto next = std::next(it);
    if (it->thread.get_id() != caller && (!only_ended || it->ended)) taken.splice(taken.end(), threads_->entries, it);
    it = next;
  }
  return taken;
}

}  // namespace velloran::support
