#include "core/whisper/model_marker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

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

  void SetUp() override {
    std::ofstream(model) << "model bytes";
    std::ofstream(other) << "other model";
  }
  // A run that ends inside the engine: its marker is never taken back.
  void run_that_dies_using(const fs::path& used) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ModelMarker run(marker);
      auto use = run.note(used);
      ::_exit(134);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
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
    ASSERT_TRUE(fs::exists(marker));
    c.after_the_death(*this);
    ModelMarker next_start(marker);
    EXPECT_EQ(next_start.ended_the_program(model), c.held_back);
    // Held back on every later start too, until the model changes; otherwise cleared.
    EXPECT_EQ(fs::exists(marker), c.held_back);
    fs::remove(marker);
  }
}

TEST_F(ModelMarkerTest, ChoosingAnotherModelClearsIt) {
  run_that_dies_using(model);
  ModelMarker next_start(marker);
  EXPECT_FALSE(next_start.ended_the_program(other));
  EXPECT_FALSE(fs::exists(marker));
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
