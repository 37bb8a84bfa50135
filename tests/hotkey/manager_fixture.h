#pragma once
// A manager on the sim keyboard and a real bus, with the hook threads really running.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bus_events.h"
#include "bus/event_bus.h"
#include "os/sim/sim_keyboard_hook.h"
#include "platform/windows/input_hooks.h"
#include "platform/windows/input_hooks_slots.h"
#include "process_slots.h"

namespace velloran::testing {

class ManagerFixture : public ::testing::Test {
 protected:
  ManagerFixture() { manager_ = make_manager(); }
  ~ManagerFixture() override {
    manager_.reset();
    fixtures::empty_hook_slots();
  }

  std::unique_ptr<platform::windows::InputHookManager> make_manager(platform::windows::InputHookOptions options = {}) {
    auto manager = platform::windows::InputHookManager::create(bus_, keyboard_, support::SystemClock::instance(), options);
    EXPECT_TRUE(manager.has_value());
    return manager ? std::move(*manager) : nullptr;
  }

  // The next events on the bus, as texts; fewer when they do not come within the limit.
  std::vector<std::string> next_events(std::size_t count,
                                       std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    std::vector<std::string> events;
    auto receiver = bus_.receiver()->lock();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (events.size() < count) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds::zero()) break;
      auto event = (*receiver)->recv_timeout(left);
      if (!event) break;
      events.push_back(describe(*event));
    }
    return events;
  }

  bus::EventBus bus_ = bus::new_event_channel();
  std::shared_ptr<os::sim::SimKeyboardHook> keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
  std::unique_ptr<platform::windows::InputHookManager> manager_;
};

}  // namespace velloran::testing
