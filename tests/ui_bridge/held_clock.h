#pragma once
// A clock whose sleeps wait until the test moves time past their end, and the threads that
// sleep on it, counted so a test can wait until they have finished.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/clock.h"

namespace velloran::fixtures {

class HeldClock final : public support::Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point{} + elapsed_;
  }
  std::chrono::system_clock::time_point system_now() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::system_clock::time_point{} +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::unique_lock lock(mutex_);
    const auto end = elapsed_ + duration;
    ++sleepers_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ || elapsed_ >= end; });
    --sleepers_;
  }
  void advance(std::chrono::nanoseconds duration) {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
    changed_.notify_all();
  }
  // Every sleep, also one not begun yet, returns at once: for the end of a test.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Until this many threads are asleep on the clock.
  void wait_for_sleepers(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleepers_ == count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::nanoseconds elapsed_{0};
  int sleepers_ = 0;
  bool released_ = false;
};

class CountedThreads {
 public:
  ~CountedThreads() { join(); }
  bool start(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, task = std::move(task)] {
      task();
      std::lock_guard done(mutex_);
      ++finished_;
      changed_.notify_all();
    });
    return true;
  }
  void wait_finished(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= count; });
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
  int finished_ = 0;
};

}  // namespace velloran::fixtures
