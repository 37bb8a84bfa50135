#include "support/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "guarded_access.h"

using namespace velloran::support;
using velloran::fixtures::GuardedAccess;

TEST(Guarded, SerializesWriters) {
  Guarded<int> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] { for (int i = 0; i < 1000; ++i) ++*counter.lock().value(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(*counter.lock().value(), 4000);
}

TEST(Guarded, UnwindingHolderPoisonsTheLock) {
  Guarded<std::vector<int>> values;
  try {
    auto guard = values.lock().value();
    guard->push_back(1);
    throw std::runtime_error("failed half-way");
  } catch (const std::runtime_error&) {
  }
  auto again = values.lock();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, LockErrorKind::Poisoned);
  EXPECT_EQ(again.error().message(), "poisoned lock: another task failed inside");
  // The value can still be taken on purpose, and the poison stays until cleared.
  EXPECT_EQ(values.lock_ignoring_poison()->size(), 1u);
  EXPECT_TRUE(values.is_poisoned());
  GuardedAccess::clear_poison(values);
  EXPECT_TRUE(values.lock());
}

// The listener hears of the poisoning only, once per failing holder, and a listener that throws
// does not end the process.
TEST(Guarded, PoisonListenerHearsOnlyAnUnwindingHolder) {
  Guarded<int> value(1);
  int heard = 0;
  value.on_poison([&] {
    ++heard;
    throw std::runtime_error("listener failed");
  });
  *value.lock().value() = 2;
  try {
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
    *value.lock().value() = 3;
  }
  EXPECT_EQ(heard, 0);
  try {
    auto guard = value.lock_ignoring_poison();
    throw std::runtime_error("failed half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(value.is_poisoned());
}

TEST(Guarded, NormalReleaseInsideCatchDoesNotPoison) {
  Guarded<int> value(1);
  try {
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
    // A guard taken and released while handling an exception is not unwound by it.
    *value.lock().value() = 2;
  }
  EXPECT_FALSE(value.is_poisoned());
}

TEST(Guarded, TryLockReportsWouldBlock) {
  Guarded<int> value(1);
  auto held = value.lock().value();
  std::thread([&] {
    auto r = GuardedAccess::try_lock(value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LockErrorKind::WouldBlock);
  }).join();
}

TEST(GuardedRw, OnlyAnUnwindingWriterPoisons) {
  GuardedRw<int> value(5);
  try {
    auto r = value.read().value();
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.is_poisoned());
  try {
    auto w = value.write().value();
    *w = 6;
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(value.read().error().kind, LockErrorKind::Poisoned);
  EXPECT_EQ(value.write().error().kind, LockErrorKind::Poisoned);
  EXPECT_EQ(*GuardedAccess::read_ignoring_poison(value), 6);
}

TEST(Guarded, MarkedLockHandsOverTheValueWithTheMarkItFound) {
  Guarded<int> value(1);
  {
    auto clean = value.lock_with_poison_mark();
    EXPECT_FALSE(clean.poisoned);
    *clean.guard = 2;
  }
  try {
    auto guard = value.lock().value();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  auto marked = value.lock_with_poison_mark();
  EXPECT_TRUE(marked.poisoned);
  EXPECT_EQ(*marked.guard, 2);
}
