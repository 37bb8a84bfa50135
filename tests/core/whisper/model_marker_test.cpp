#include "core/whisper/model_marker.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "core/whisper/fatal_signal_note.h"
#include "temp_dir.h"

namespace velloran::core::whisper {
namespace {

namespace fs = std::filesystem;

// A real fault: a write to a page that allows none.
void write_to_a_protected_page() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) ::_exit(2);
  *static_cast<volatile int*>(page) = 1;
}

// Ends the run on this thread while a second one is the engine's.
void while_the_engine_works(const std::function<void()>& ending) {
  std::atomic<bool> working{false};
  std::thread engine([&] {
    EngineAtWork at_work;
    working = true;
    for (;;) ::pause();
  });
  while (!working) std::this_thread::yield();
  ending();
}

void abort_in_the_engine() {
  EngineAtWork engine;
  std::abort();
}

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
  // A run that ends while it holds the model: its marker is never taken back. `ending` runs in the
  // child once the model is noted; `from_outside`, when given, runs here once the child called
  // `tell_the_parent`.
  void run_that_dies_using(const fs::path& used, const std::function<void()>& ending = abort_in_the_engine,
                           const std::function<void(pid_t)>& from_outside = nullptr) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ready_fd_ = ready[1];
      install_fatal_signal_note();
      ModelMarker run(marker);
      auto use = run.note(used);
      ending();
      ::_exit(0);
    }
    ::close(ready[1]);
    if (from_outside) {
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never got ready";
      from_outside(child);
    }
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << "the run did not die";
  }
  // In the child: lets `from_outside` act, then waits for it.
  static void tell_the_parent_and_wait() {
    const char byte = 1;
    if (::write(ready_fd_, &byte, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  static inline int ready_fd_ = -1;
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

// Only a fault of the engine, on one of its threads, shows the model ended the program; a kill
// from outside, the out-of-memory killer or a power cut (no handler runs) never holds a model
// back, and neither does a crash elsewhere in the program while the engine works.
TEST_F(ModelMarkerTest, OnlyARunEndedByAFaultInTheEngineHoldsTheModelBack) {
  struct Case {
    const char* what;
    std::function<void()> ending;
    bool held_back;
  };
  const Case cases[] = {
      {"the engine aborts", abort_in_the_engine, true},
      {"the engine faults",
       [] {
         EngineAtWork engine;
         write_to_a_protected_page();
       },
       true},
      {"the engine raises SIGSEGV",
       [] {
         EngineAtWork engine;
         std::raise(SIGSEGV);
       },
       true},
      {"a thread the engine started aborts",
       [] {
         EngineAtWork engine;
         std::thread([] { std::abort(); }).join();
       },
       true},
      {"another thread aborts while the engine works", [] { while_the_engine_works([] { std::abort(); }); }, false},
      {"another thread faults while the engine works", [] { while_the_engine_works(write_to_a_protected_page); },
       false},
      {"the engine's thread aborts after the engine returned",
       [] {
         { EngineAtWork engine; }
         std::abort();
       },
       false},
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

// `kill -ABRT`, `kill -SEGV` and the like from another process while the engine works.
TEST_F(ModelMarkerTest, ASignalAnotherProcessSendsHoldsNoModelBack) {
  struct Case {
    const char* what;
    std::function<int(pid_t)> send;
  };
  const Case cases[] = {
      {"kill SIGABRT", [](pid_t child) { return ::kill(child, SIGABRT); }},
      {"kill SIGSEGV", [](pid_t child) { return ::kill(child, SIGSEGV); }},
      {"sigqueue SIGBUS", [](pid_t child) { return ::sigqueue(child, SIGBUS, sigval{}); }},
      // The code a thread's own abort carries, from another process.
      {"tgkill SIGILL", [](pid_t child) { return static_cast<int>(::syscall(SYS_tgkill, child, child, SIGILL)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_that_dies_using(
        model,
        [] {
          EngineAtWork engine;
          tell_the_parent_and_wait();
        },
        [&](pid_t child) { ASSERT_EQ(c.send(child), 0); });
    ASSERT_TRUE(fs::exists(marker) || fs::exists(ended()));
    EXPECT_FALSE(ModelMarker(marker).ended_the_program(model));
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

// The user's way back, without touching files: choosing the model again.
TEST_F(ModelMarkerTest, ChoosingTheHeldModelAgainOffersIt) {
  run_that_dies_using(model);
  ModelMarker next_start(marker);
  ASSERT_TRUE(next_start.ended_the_program(model));
  next_start.release_hold();
  EXPECT_FALSE(next_start.ended_the_program(model));
  EXPECT_FALSE(ModelMarker(marker).ended_the_program(model));
  // It is held back again if it ends the program again.
  run_that_dies_using(model);
  EXPECT_TRUE(ModelMarker(marker).ended_the_program(model));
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
