#pragma once
// One service per concrete type. The coordinator keeps the registry behind one lock shared with
// the paste thread; every service operation runs while that lock is held. What an operation
// hands back to finish later (the clipboard restore of a paste) owns what it touches and runs
// without it.

#include <concepts>
#include <cstddef>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "bus/service.h"
#include "bus/shared_registry.h"
#include "errors.h"
#include "support/guarded.h"

namespace velloran::bus {

class ServiceRegistry {
 public:
  // Takes the service over; one registered before under the same type is destroyed.
  template <std::derived_from<Service> T>
  void register_service(std::unique_ptr<T> service) {
    insert(typeid(T), std::move(service));
  }

  // The registered T, or null when there is none or the stored object is not a T.
  template <std::derived_from<Service> T>
  T* get() {
    return static_cast<T*>(find(typeid(T)));
  }
  template <std::derived_from<Service> T>
  const T* get() const {
    return static_cast<const T*>(find(typeid(T)));
  }

  // Every service, in no defined order.
  template <typename F>
  void for_each(F&& visit) {
    for (auto& [type, service] : services_) visit(*service);
  }

  std::size_t size() const { return services_.size(); }

 private:
  void insert(std::type_index type, std::unique_ptr<Service> service);
  Service* find(std::type_index type) const;

  std::unordered_map<std::type_index, std::unique_ptr<Service>> services_;
};

// Locks the registry for a workflow; a poisoned lock becomes the Platform error
// "Failed to lock service registry: " with the lock's text (logged by its constructor).
AppResult<GuardedRegistry::Guard> lock_registry(GuardedRegistry& registry);

}  // namespace velloran::bus
