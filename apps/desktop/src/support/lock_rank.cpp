#include "support/lock_rank.h"

#if defined(VELLORAN_CHECKS)

#include <array>
#include <cstddef>
#include <cstdio>

#include "support/invariant.h"

namespace velloran::support::lock_order {

namespace {
constexpr std::array<const char*, 7> kNames{"unranked", "coordinator", "event receiver", "insertion",
                                            "service registry", "service", "service detail"};
// How many locks of each rank this thread holds; guards may go in any order.
thread_local std::array<unsigned, kNames.size()> held{};

std::size_t index(LockRank rank) { return static_cast<std::size_t>(rank); }
}  // namespace

void taking(LockRank rank) {
  for (std::size_t above = index(rank); above < held.size(); ++above) {
    if (held[above] == 0) continue;
    char what[128];
    std::snprintf(what, sizeof what, "the %s lock is taken while this thread holds the %s lock, against the lock order",
                  kNames[index(rank)], kNames[above]);
    invariant_broken(what);
  }
  ++held[index(rank)];
}

void released(LockRank rank) { --held[index(rank)]; }

}  // namespace velloran::support::lock_order

#endif
