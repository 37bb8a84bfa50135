#pragma once
// The requests a first copy hears from later starts.

#include <chrono>
#include <vector>

#include "single_instance/single_instance.h"
#include "watched_list.h"

namespace velloran::shell::testing {

using Received = fixtures::WatchedList<single_instance::SecondInstanceRequest>;

// What arrived once `count` requests are in, or after 30 s.
inline std::vector<single_instance::SecondInstanceRequest> wait_for(const Received& received, std::size_t count) {
  received.wait_until([&](const auto& requests) { return requests.size() >= count; }, std::chrono::seconds(30));
  return received.all();
}

}  // namespace velloran::shell::testing
