#include "core/whisper/model_marker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/whisper/fatal_signal_note.h"
#include "temp_dir.h"

namespace velloran::core::whisper {
namespace {

namespace fs = std::filesystem;

class ModelMarkerTest : public ::testing::Test {
 public:
  fixtures::TempDir dir{"model-marker"};
  fs::path marker = dir.path() / kModelMarkerFileName;
  fs::path model = dir.path() / "ggml-small.bin";
  fs::path other = dir.path() / "ggml-base.bin";
  fs::path ended() const { return fs::path(marker) += kModelEndedSuffix; }

  void SetUp() override {
    std::ofstream(model) << "model bytes";
    std::ofstream(other) << "other model";
  }
  // A run that ends while the engine holds the model: its marker is never taken back.
  void run_that_dies_using(const fs::path& used, const std::function<void()>& ending = [] { std::abort(); }) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      install_fatal_signal_note();
      ModelMarker run(marker);
      auto use = run.note(used);
      ending();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << "the run did not die";
  }
};

TEST_F(ModelMarkerTest, OnlyTheUnchangedModelOfARunThatDiedIsHeldBack) {
  struct Case {
    const char* what;
    std::function<void(ModelMarkerTest&)> after_the_death;
    bool held_back;
  };
  const Case cases[] = {
      {"the same model, unchanged", [](ModelMarkerTest&) {}, true},
      {"the file replaced", [](ModelMarkerTest& t) { std::ofstream(t.model) << "a new download of it"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    run_that_dies_using(model);
    c.after_the_death(*this);
    EXPECT_EQ(ModelMarker(marker).ended_the_program(model), c.held_back);
    // Held back on every later start too, until the model changes.
    EXPECT_EQ(ModelMarker(marker).ended_the_program(model), c.held_back);
  }
}

// Only a fault inside the process shows the model ended it; a kill from outside, the
// out-of-memory killer or a power cut (no handler runs) never holds a model back.
TEST_F(ModelMarkerTest, OnlyARunEndedByAFaultHoldsTheModelBack) {
  struct Case {
    const char* what;
    std::function<void()> ending;
    bool held_back;
  };
  const Case cases[] = {
      {"abort", [] { std::abort(); }, true},
      {"segmentation fault", [] { std::raise(SIGSEGV); }, true},
      {"SIGKILL", [] { std::raise(SIGKILL); }, false},
      {"the process gone without a word", [] { ::_exit(1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_that_dies_using(model, c.ending);
    ASSERT_TRUE(fs::exists(marker) || fs::exists(ended()));
    EXPECT_EQ(ModelMarker(marker).ended_the_program(model), c.held_back);
    EXPECT_EQ(ModelMarker(marker).ended_the_program(model), c.held_back);
    EXPECT_FALSE(fs::exists(marker));
    fs::remove(ended());
  }
}

TEST_F(ModelMarkerTest, ChoosingAnotherModelClearsIt) {
  run_that_dies_using(model);
  ModelMarker next_start(marker);
  EXPECT_FALSE(next_start.ended_the_program(other));
  EXPECT_FALSE(fs::exists(ended()));
  EXPECT_FALSE(next_start.ended_the_program(model));
}

TEST_F(ModelMarkerTest, AUseThatReturnsLeavesNothingAndOverlappingUsesKeepItUntilTheLast) {
  ModelMarker run(marker);
  {
    auto warmup = run.note(model);
    {
      auto transcription = run.note(model);
      EXPECT_TRUE(fs::exists(marker));
    }
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(run.ended_the_program(model));  // this run's own use
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(ModelMarker(marker).ended_the_program(model));
}

}  // namespace
}  // namespace velloran::core::whisper
