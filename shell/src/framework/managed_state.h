#pragma once
// Shared values the application keeps for its commands, one per type.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace velloran::framework {

class ManagedState {
 public:
  // The first value of a type stays; a later one is refused (false).
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // Null when nothing of the type is managed.
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velloran::framework
