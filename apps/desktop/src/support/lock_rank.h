#pragma once
// The lock order as ranks: a thread takes a ranked lock only above every rank it holds. The
// sanitizer build (VELLORAN_CHECKS) keeps each thread's held ranks and ends the process at a
// lock taken the other way round, before it can wait; the release build keeps nothing.

#include <cstdint>
#include <utility>

namespace velloran::support {

// In the order they are taken. Unranked locks are not followed.
enum class LockRank : std::uint8_t {
  Unranked,
  Coordinator,
  EventReceiver,
  Insertion,
  Registry,
  // A service's own: the capture buffer, the history connection, the failsafe ring, the hook's
  // hotkey.
  Service,
  // Taken under one of those: the hook's modifiers and mode, the failsafe ring's next slot.
  ServiceDetail,
};

#if defined(VELLORAN_CHECKS)
namespace lock_order {
// Before the lock is taken (or tried): a broken invariant unless the rank is above all held.
void taking(LockRank rank);
void released(LockRank rank);
}  // namespace lock_order
#endif

namespace detail {

// The rank a guard holds, given back when the guard goes (and not by a guard moved from).
template <LockRank R>
class RankHold {
 public:
  RankHold& operator=(RankHold&&) = delete;
#if defined(VELLORAN_CHECKS)
  RankHold() : held_(R != LockRank::Unranked) {
    if (held_) lock_order::taking(R);
  }
  RankHold(RankHold&& o) noexcept : held_(std::exchange(o.held_, false)) {}
  ~RankHold() {
    if (held_) lock_order::released(R);
  }

 private:
  bool held_;
#else
  RankHold() = default;
  RankHold(RankHold&&) noexcept = default;
#endif
};

}  // namespace detail

}  // namespace velloran::support
