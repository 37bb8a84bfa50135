#pragma once
// A value set at most once: the first non-empty value given stays, later ones are dropped.
// Reading is one atomic load, so any thread can read it without a lock. Only clear() frees the
// value, so a detached thread still using it as the process ends finds it intact.

#include <atomic>
#include <memory>
#include <utility>

namespace velloran::support {

template <typename F>
class SetOnce {
 public:
  SetOnce() = default;
  SetOnce(const SetOnce&) = delete;
  SetOnce& operator=(const SetOnce&) = delete;

  // An empty value does not take the slot.
  void set(F value) {
    if (!value) return;
    auto owned = std::make_unique<const F>(std::move(value));
    const F* empty = nullptr;
    if (slot_.compare_exchange_strong(empty, owned.get(), std::memory_order_acq_rel)) owned.release();
  }
  // Null until set.
  const F* get() const { return slot_.load(std::memory_order_acquire); }
  // Empty again, freeing the value: only while nothing can be reading it.
  void clear() { delete slot_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<const F*> slot_{nullptr};
};

}  // namespace velloran::support
