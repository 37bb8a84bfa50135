#include "bus/registry.h"

#include <utility>

#include "support/log.h"

namespace velloran::bus {

namespace {
constexpr std::string_view kTarget = "core::registry";
}

void ServiceRegistry::insert(std::type_index type, std::unique_ptr<Service> service) {
  std::string_view name = service->name();
  // The replaced service is destroyed here, after the new one is in place.
  std::unique_ptr<Service> replaced = std::exchange(services_[type], std::move(service));
  replaced.reset();
  log::debug(kTarget, "Registered service: {}", name);
}

Service* ServiceRegistry::find(std::type_index type) const {
  if (services_.empty()) return nullptr;
  auto found = services_.find(type);
  if (found == services_.end() || found->second->type_id() != type) return nullptr;
  return found->second.get();
}

AppResult<GuardedRegistry::Guard> lock_registry(GuardedRegistry& registry) {
  auto guard = registry.lock();
  if (!guard) return std::unexpected(AppError::platform(fmt::format("Failed to lock service registry: {}", guard.error().message())));
  return std::move(*guard);
}

}  // namespace velloran::bus
