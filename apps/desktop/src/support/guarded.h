#pragma once
// A value behind a mutex that is poisoned when a holder unwinds with an exception, so the next
// taker learns that the value may be half-changed. Poisoned locks can still be taken on purpose.
// A lock of the lock order names its rank (support/lock_rank.h).

#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "support/expected.h"
#include "support/lock_rank.h"

namespace velloran::fixtures {
struct GuardedAccess;
}  // namespace velloran::fixtures

namespace velloran::support {

enum class LockErrorKind { Poisoned, WouldBlock };

struct LockError {
  LockErrorKind kind;
  std::string_view message() const {
    return kind == LockErrorKind::Poisoned ? "poisoned lock: another task failed inside"
                                           : "try_lock failed because the operation would block";
  }
};

namespace detail {
// Poisons the flag if the guard is released while an exception unwinds through its owner, and
// then tells the listener, if there is one.
class PoisonOnUnwind {
 public:
  explicit PoisonOnUnwind(bool* flag, const std::function<void()>* listener = nullptr)
      : flag_(flag), listener_(listener), exceptions_(std::uncaught_exceptions()) {}
  PoisonOnUnwind(PoisonOnUnwind&& o) noexcept
      : flag_(std::exchange(o.flag_, nullptr)), listener_(o.listener_), exceptions_(o.exceptions_) {}
  PoisonOnUnwind& operator=(PoisonOnUnwind&&) = delete;
  ~PoisonOnUnwind() {
    if (!flag_ || std::uncaught_exceptions() <= exceptions_) return;
    *flag_ = true;
    // Throwing here, during unwinding, would end the process.
    try {
      if (listener_ && *listener_) (*listener_)();
    } catch (...) {
    }
  }

 private:
  bool* flag_;
  const std::function<void()>* listener_;
  int exceptions_;
};
}  // namespace detail

template <typename T, LockRank R = LockRank::Unranked>
class Guarded {
 public:
  class Guard {
   public:
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;

   private:
    friend class Guarded;
    friend struct fixtures::GuardedAccess;
    Guard(Guarded* owner, detail::RankHold<R> rank, std::unique_lock<std::mutex> lock)
        : owner_(owner),
          rank_(std::move(rank)),
          lock_(std::move(lock)),
          poison_(&owner->poisoned_, &owner->poison_listener_) {}
    Guarded* owner_;
    // Given back after the lock is.
    [[no_unique_address]] detail::RankHold<R> rank_;
    std::unique_lock<std::mutex> lock_;
    // Declared after the lock so it is destroyed first and marks the value while still holding it.
    detail::PoisonOnUnwind poison_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Expected<Guard, LockError> lock() {
    detail::RankHold<R> rank;
    std::unique_lock lock(mutex_);
    if (poisoned_) return std::unexpected(LockError{LockErrorKind::Poisoned});
    return Guard(this, std::move(rank), std::move(lock));
  }

  // Takes the value whether or not the lock is poisoned; the poison stays.
  Guard lock_ignoring_poison() {
    detail::RankHold<R> rank;
    return Guard(this, std::move(rank), std::unique_lock(mutex_));
  }

  // The held value together with the mark as it stood when the lock was taken. A holder
  // cannot ask is_poisoned() instead: that takes the same mutex again.
  struct MarkedGuard {
    Guard guard;
    bool poisoned;
  };
  MarkedGuard lock_with_poison_mark() {
    detail::RankHold<R> rank;
    std::unique_lock lock(mutex_);
    const bool poisoned = poisoned_;
    return MarkedGuard{Guard(this, std::move(rank), std::move(lock)), poisoned};
  }

  // Takes the mutex: never call it while holding a guard of this value.
  bool is_poisoned() const {
    [[maybe_unused]] const detail::RankHold<R> rank;
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

  // Called on the failing holder's thread as it poisons the value, with the lock still held:
  // it must not take this lock. An empty function removes it.
  void on_poison(std::function<void()> listener) {
    [[maybe_unused]] const detail::RankHold<R> rank;
    std::lock_guard lock(mutex_);
    poison_listener_ = std::move(listener);
  }

 private:
  // Tries the lock without waiting and clears the poison, as only the tests do.
  friend struct fixtures::GuardedAccess;
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::function<void()> poison_listener_;
  T value_{};
};

// Many readers or one writer; only a writer that unwinds poisons the value.
template <typename T>
class GuardedRw {
 public:
  class ReadGuard {
   public:
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }
    ReadGuard(ReadGuard&&) noexcept = default;
    ReadGuard& operator=(ReadGuard&&) = delete;

   private:
    friend class GuardedRw;
    friend struct fixtures::GuardedAccess;
    ReadGuard(const GuardedRw* owner, std::shared_lock<std::shared_mutex> lock) : owner_(owner), lock_(std::move(lock)) {}
    const GuardedRw* owner_;
    std::shared_lock<std::shared_mutex> lock_;
  };

  class WriteGuard {
   public:
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    WriteGuard(WriteGuard&&) noexcept = default;
    WriteGuard& operator=(WriteGuard&&) = delete;

   private:
    friend class GuardedRw;
    WriteGuard(GuardedRw* owner, std::unique_lock<std::shared_mutex> lock)
        : owner_(owner), lock_(std::move(lock)), poison_(&owner->poisoned_) {}
    GuardedRw* owner_;
    std::unique_lock<std::shared_mutex> lock_;
    detail::PoisonOnUnwind poison_;
  };

  GuardedRw() = default;
  explicit GuardedRw(T value) : value_(std::move(value)) {}
  GuardedRw(const GuardedRw&) = delete;
  GuardedRw& operator=(const GuardedRw&) = delete;

  Expected<ReadGuard, LockError> read() const {
    std::shared_lock lock(mutex_);
    if (poisoned_) return std::unexpected(LockError{LockErrorKind::Poisoned});
    return ReadGuard(this, std::move(lock));
  }
  Expected<WriteGuard, LockError> write() {
    std::unique_lock lock(mutex_);
    if (poisoned_) return std::unexpected(LockError{LockErrorKind::Poisoned});
    return WriteGuard(this, std::move(lock));
  }
  bool is_poisoned() const {
    std::shared_lock lock(mutex_);
    return poisoned_;
  }

 private:
  friend struct fixtures::GuardedAccess;
  mutable std::shared_mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace velloran::support
