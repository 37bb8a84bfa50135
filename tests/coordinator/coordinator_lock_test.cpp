// lock_coordinator on a clean and on a poisoned lock.

#include <string>
#include <vector>

#include "bus/registry.h"
#include "coordinator/coordinator_lock.h"
#include "core/coordinator/coordinator.h"
#include "guarded_access.h"
#include "log_capture.h"
#include "loop_fixture.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using Strings = std::vector<std::string>;

class CoordinatorLock : public LoopFixture {};

TEST_F(CoordinatorLock, ACleanLockIsHandedOverWithoutAWord) {
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  auto guard = shell::coordinator::lock_coordinator(*state_);
  ASSERT_TRUE(guard.has_value());
  EXPECT_TRUE(**guard != nullptr);
  EXPECT_TRUE(capture->messages(log::Level::Info, "shell").empty());
  EXPECT_TRUE(capture->messages(log::Level::Warn).empty());
}

TEST_F(CoordinatorLock, APoisonedLockIsStillHandedOverAfterTheRecoveryLines) {
  poison_coordinator();
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  {
    auto guard = shell::coordinator::lock_coordinator(*state_);
    ASSERT_TRUE(guard.has_value());
    EXPECT_TRUE(**guard != nullptr);
    // Really held: nobody else gets in meanwhile.
    EXPECT_TRUE(fixtures::GuardedAccess::held(*state_));
  }
  EXPECT_EQ(capture->messages(log::Level::Error, "shell"),
            Strings{"Failed to lock coordinator (attempt 1/3): poisoned lock: another task failed inside"});
  EXPECT_EQ(capture->messages(log::Level::Warn, "shell"),
            (Strings{"Attempting to recover from poisoned mutex...",
                     "Mutex still poisoned, accessing inner value directly"}));
  EXPECT_TRUE(state_->is_poisoned());
}

#if defined(VELLORAN_CHECKS)
class CoordinatorLockDeathTest : public LoopFixture {};

// The coordinator lock comes first: a thread that reached for it holding the registry would wait
// for a stop, which waits for the registry.
TEST_F(CoordinatorLockDeathTest, TakingItUnderTheRegistryAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bus::SharedRegistry registry = (**state_->lock())->registry();
  EXPECT_DEATH(
      {
        auto services = registry->lock();
        auto coordinator = shell::coordinator::lock_coordinator(*state_);
      },
      "the coordinator lock is taken while this thread holds the service registry lock");
  auto coordinator = shell::coordinator::lock_coordinator(*state_);
  EXPECT_TRUE(coordinator.has_value() && registry->lock().has_value());
}
#endif

}  // namespace
}  // namespace velloran::testing
