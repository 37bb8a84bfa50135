#include "core/whisper/engine_wait.h"

#include <omp.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velloran::core::whisper {
namespace {

// The spin the engine's runtime read as this test program loaded with these variables set
// (none of the two unless given), from what the runtime shows of itself.
std::string spin_read_at_start(const std::vector<std::string>& variables) {
  fixtures::TempDir scratch("velloran-engine-wait");
  const auto shown = scratch.path() / "shown.txt";
  std::vector<std::string> argv = {"env", "-u", std::string(kEngineSpinVariable), "-u",
                                   std::string(kEngineWaitPolicyVariable), "OMP_DISPLAY_ENV=VERBOSE"};
  argv.insert(argv.end(), variables.begin(), variables.end());
  argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" --gtest_list_tests >/dev/null 2>\"$1\"",
                           std::filesystem::read_symlink("/proc/self/exe").string(), shown.string()});
  auto status = fixtures::run_program(argv);
  EXPECT_EQ(status, 0) << (status ? "" : status.error());
  std::ifstream in(shown);
  const std::string prefix = "GOMP_SPINCOUNT = '";
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find(prefix); at != std::string::npos) {
      line.erase(0, at + prefix.size());
      return line.substr(0, line.find('\''));
    }
  return "not shown";
}

TEST(EngineWait, TheRuntimeLoadsWithTheShortSpinUnlessTheEnvironmentChoseTheWaiting) {
  struct Case {
    std::vector<std::string> variables;
    std::string spin;
  };
  const std::string runtime_default = "300000";
  const Case cases[] = {
      {{}, std::string(kEngineSpinCount)},
      {{"GOMP_SPINCOUNTER=1", "XOMP_WAIT_POLICY=active"}, std::string(kEngineSpinCount)},
      // The user's choice: the spin asked for, or the runtime's own with a policy of either kind.
      {{"GOMP_SPINCOUNT=5"}, "5"},
      {{"GOMP_SPINCOUNT=300000"}, runtime_default},
      {{"OMP_WAIT_POLICY=active"}, "30000000000"},
      {{"OMP_WAIT_POLICY=passive"}, "0"},
      {{"OMP_WAIT_POLICY="}, runtime_default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.variables));
    EXPECT_EQ(spin_read_at_start(c.variables), c.spin);
  }
}

// This test program links the library as the program does, and ctest starts it without either
// variable.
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
