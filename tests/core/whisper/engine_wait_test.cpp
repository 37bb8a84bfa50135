#include "core/whisper/engine_wait.h"

#include <omp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velloran::core::whisper {
namespace {

TEST(EngineWait, AStartIsMadeAgainOnlyWhenNothingChoseTheWaiting) {
  struct Case {
    std::vector<const char*> environment;
    bool restart;
  };
  const Case cases[] = {
      {{}, true},
      {{"HOME=/home/u", "GOMP_SPINCOUNTER=1", "XOMP_WAIT_POLICY=active", "GOMP_SPINCOUNT"}, true},
      // The user's choice, or the start made again: never a loop.
      {{"HOME=/home/u", "GOMP_SPINCOUNT=1000"}, false},
      {{"OMP_WAIT_POLICY=active", "HOME=/home/u"}, false},
      {{"OMP_WAIT_POLICY="}, false},
  };
  for (auto c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    c.environment.push_back(nullptr);
    EXPECT_EQ(engine_wait_needs_restart(c.environment.data()), c.restart);
  }
}

// This test program links the start-up step as the program does, and ctest starts it without
// either variable.
TEST(EngineWait, TheEnginesRuntimeReadTheShortSpinAsItLoaded) {
  if (std::getenv(kEngineWaitPolicyVariable.data())) GTEST_SKIP() << "the waiting was chosen by the environment";
  const char* spin = std::getenv(kEngineSpinVariable.data());
  ASSERT_NE(spin, nullptr);
  if (spin != kEngineSpinCount) GTEST_SKIP() << "the spin was chosen by the environment";
  testing::internal::CaptureStderr();
  omp_display_env(1);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("GOMP_SPINCOUNT = '" + std::string(kEngineSpinCount) + "'"), std::string::npos) << shown;
}

}  // namespace
}  // namespace velloran::core::whisper
