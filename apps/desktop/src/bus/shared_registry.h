#pragma once
// The registry behind its lock, as its holders keep and pass it, named apart from the registry
// so that a holder need not see the services' interface.

#include <memory>

#include "support/guarded.h"

namespace velloran::bus {

class ServiceRegistry;

using GuardedRegistry = support::Guarded<ServiceRegistry, support::LockRank::Registry>;
using SharedRegistry = std::shared_ptr<GuardedRegistry>;

}  // namespace velloran::bus
