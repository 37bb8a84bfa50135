#include "support/lock_rank.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "guarded_access.h"
#include "support/guarded.h"
#include "support/ranked_mutex.h"

namespace velloran::support {
namespace {

#if defined(VELLORAN_CHECKS)

struct OrderLocks {
  Guarded<int, LockRank::Coordinator> coordinator;
  Guarded<int, LockRank::EventReceiver> receiver;
  RankedMutex<LockRank::Insertion> insertion;
  Guarded<int, LockRank::Registry> registry;
  Guarded<int, LockRank::Service> service;
  Guarded<int, LockRank::Service> other_service;
  Guarded<int, LockRank::ServiceDetail> detail;
  Guarded<int> unranked;
};

// Takes the second while holding the first.
struct WrongWay {
  const char* name;
  std::function<void(OrderLocks&)> take;
  friend void PrintTo(const WrongWay& way, std::ostream* out) { *out << way.name; }
};

class LockOrderDeathTest : public ::testing::TestWithParam<WrongWay> {};

TEST_P(LockOrderDeathTest, TakingALockBelowOneHeldAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OrderLocks locks;
  EXPECT_DEATH(GetParam().take(locks), "against the lock order");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, LockOrderDeathTest,
    ::testing::Values(
        WrongWay{"RegistryThenCoordinator",
                 [](OrderLocks& l) {
                   auto registry = l.registry.lock();
                   auto coordinator = l.coordinator.lock_with_poison_mark();
                 }},
        WrongWay{"ServiceThenRegistry",
                 [](OrderLocks& l) {
                   auto service = l.service.lock_ignoring_poison();
                   auto registry = l.registry.lock();
                 }},
        WrongWay{"InsertionThenEventReceiver",
                 [](OrderLocks& l) {
                   std::lock_guard insertion(l.insertion);
                   auto receiver = l.receiver.lock();
                 }},
        WrongWay{"RegistryThenInsertionTried",
                 [](OrderLocks& l) {
                   auto registry = l.registry.lock();
                   std::unique_lock insertion(l.insertion, std::try_to_lock);
                 }},
        WrongWay{"TwoServices",
                 [](OrderLocks& l) {
                   auto service = l.service.lock();
                   auto other = l.other_service.lock();
                 }},
        WrongWay{"DetailThenServiceTried",
                 [](OrderLocks& l) {
                   auto detail = l.detail.lock();
                   auto service = fixtures::GuardedAccess::try_lock(l.service);
                 }},
        WrongWay{"ServiceThenTheRegistrysPoisonMark",
                 [](OrderLocks& l) {
                   auto service = l.service.lock();
                   (void)l.registry.is_poisoned();
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every rank in its order, with unranked locks anywhere between; then, all given back, the
// thread starts again from the top, however the guards went.
TEST(LockOrder, TheOrderItselfAndAnyLockAfterAllAreGivenBack) {
  OrderLocks locks;
  for (int round = 0; round < 2; ++round) {
    auto coordinator = locks.coordinator.lock();
    auto unranked = locks.unranked.lock();
    auto receiver = locks.receiver.lock();
    std::unique_lock insertion(locks.insertion);
    // A guard moved on holds the rank once, and gives it back once.
    std::optional<Guarded<int, LockRank::Registry>::Guard> registry;
    registry.emplace(std::move(*locks.registry.lock()));
    auto service = locks.service.lock();
    auto detail = locks.detail.lock();
    ASSERT_TRUE(coordinator && unranked && receiver && service && detail);
    registry.reset();
    insertion.unlock();
  }
  auto registry = locks.registry.lock();
  EXPECT_TRUE(registry.has_value());
}

// A lock that is not taken gives its rank back: the refused poisoned one, the failed try.
TEST(LockOrder, ALockNotTakenHoldsNoRank) {
  OrderLocks locks;
  try {
    auto registry = locks.registry.lock();
    throw std::runtime_error("failed while holding the registry");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(locks.registry.lock().has_value());
  std::thread holder;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, done = false;
  holder = std::thread([&] {
    std::unique_lock insertion(locks.insertion);
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return done; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held; });
  }
  EXPECT_FALSE(std::unique_lock(locks.insertion, std::try_to_lock).owns_lock());
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  holder.join();
  EXPECT_TRUE(locks.coordinator.lock().has_value());
}

// A wait lets go of the lock and takes it again: the thread holds the rank once, not twice,
// once the wait is over, and none after the lock goes.
TEST(LockOrder, AConditionWaitKeepsTheHeldRanksRight) {
  OrderLocks locks;
  std::condition_variable_any changed;
  bool ready = false;
  std::jthread notifier([&] {
    std::lock_guard insertion(locks.insertion);
    ready = true;
    changed.notify_all();
  });
  {
    std::unique_lock insertion(locks.insertion);
    changed.wait(insertion, [&] { return ready; });
    auto registry = locks.registry.lock();
    EXPECT_TRUE(registry.has_value());
  }
  EXPECT_TRUE(locks.receiver.lock().has_value());
}

#endif

}  // namespace
}  // namespace velloran::support
