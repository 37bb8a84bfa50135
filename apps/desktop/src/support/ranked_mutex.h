#pragma once
// A mutex with a place in the lock order (support/lock_rank.h), for a lock that is no
// Guarded<T>. Its lock and unlock keep the thread's held ranks, so a std::condition_variable_any
// wait, which lets go of the lock and takes it again, keeps them right; the release build adds
// nothing to the std::mutex.

#include <mutex>

#include "support/lock_rank.h"

namespace velloran::support {

template <LockRank R>
class RankedMutex {
  static_assert(R != LockRank::Unranked, "a plain std::mutex serves an unranked lock");

 public:
  void lock() {
#if defined(VELLORAN_CHECKS)
    lock_order::taking(R);
#endif
    mutex_.lock();
  }
  bool try_lock() {
#if defined(VELLORAN_CHECKS)
    lock_order::taking(R);
    if (mutex_.try_lock()) return true;
    lock_order::released(R);
    return false;
#else
    return mutex_.try_lock();
#endif
  }
  void unlock() {
    mutex_.unlock();
#if defined(VELLORAN_CHECKS)
    lock_order::released(R);
#endif
  }

 private:
  std::mutex mutex_;
};

}  // namespace velloran::support
