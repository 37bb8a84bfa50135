// lock_coordinator on a clean and on a poisoned lock.

#include <string>
#include <vector>

#include "coordinator/coordinator_lock.h"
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
    EXPECT_EQ(fixtures::GuardedAccess::try_lock(*state_).error().kind, support::LockErrorKind::WouldBlock);
  }
  EXPECT_EQ(capture->messages(log::Level::Error, "shell"),
            Strings{"Failed to lock coordinator (attempt 1/3): poisoned lock: another task failed inside"});
  EXPECT_EQ(capture->messages(log::Level::Warn, "shell"),
            (Strings{"Attempting to recover from poisoned mutex...",
                     "Mutex still poisoned, accessing inner value directly"}));
  EXPECT_TRUE(state_->is_poisoned());
}

}  // namespace
}  // namespace velloran::testing
