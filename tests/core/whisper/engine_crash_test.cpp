// Which end of a run holds its model back, on the real recognition library: the run is a child
// process that notes the model, runs the engine on a thread of its own and dies as the case says.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "core/whisper/fatal_signal_note.h"
#include "core/whisper/model_marker.h"
#include "core/whisper/whisper_library.h"
#include "temp_dir.h"
#include "whisper_model_fixture.h"

namespace velloran::core::whisper {
namespace {

namespace fs = std::filesystem;

// Whether a thread of this process carries the engine's name now.
bool an_engine_thread_runs() {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == kEngineThreadName) return true;
  }
  return false;
}

// Loads the model and runs it on a second of silence, again and again.
[[noreturn]] void run_the_engine(const fs::path& model) {
  auto library = whisper_cpp_library();
  const std::vector<float> silence(16000, 0.0f);
  DecodeParams params;
  params.n_threads = 2;
  params.quiet = true;
  for (;;) {
    auto loaded = library->load(model.string(), ContextParams{});
    if (!loaded) ::_exit(3);
    auto state = loaded->create_state();
    if (!state) ::_exit(4);
    state->run(params, silence);
  }
}

class EngineCrash : public ::testing::Test {
 protected:
  fixtures::TempDir dir{"engine-crash"};
  fs::path marker = dir.path() / kModelMarkerFileName;

  // Whether the next start holds the model back after the run ended by `ending` (on the child's
  // main thread, while the engine works on its own thread).
  bool held_back_after(const fs::path& model, const std::function<void(std::thread&)>& ending) {
    return held_back_after_run(model, [&] {
      std::thread engine([&] { run_the_engine(model); });
      ending(engine);
    });
  }

  // The same for a run whose body is `run`, on the child's main thread, with the model noted.
  bool held_back_after_run(const fs::path& model, const std::function<void()>& run) {
    pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      ::setenv("GGML_NO_BACKTRACE", "1", 1);
      install_fatal_signal_note();
      ModelMarker marked(marker);
      auto use = marked.note(model);
      run();
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the run ended with " << status;
    return ModelMarker(marker).ended_the_program(model);
  }
};

TEST_F(EngineCrash, OnlyTheEnginesOwnAbortHoldsTheModelBack) {
  const fs::path unrunnable = dir.path() / "ggml-small.bin";
  fixtures::ModelShape shape = fixtures::ModelShape::tiny();
  shape.ftype = 0;
  ASSERT_TRUE(write_whisper_model(unrunnable, shape));
  const fs::path& runnable = fixtures::tiny_model_path();

  // The engine aborts on a model it cannot run: on its thread or on one of its pool's.
  EXPECT_TRUE(held_back_after(unrunnable, [](std::thread& engine) { engine.join(); }));

  // Another thread aborts during the transcription: the next start uses the model.
  EXPECT_FALSE(held_back_after(runnable, [](std::thread&) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!an_engine_thread_runs() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::abort();
  }));
}

#ifdef VELLORAN_HAS_VULKAN
// The warm-up lists the GPU devices before it loads: a driver that crashes there is the engine's
// too, or every start would try it again.
TEST_F(EngineCrash, ADriverThatCrashesWhileTheDevicesAreListedHoldsTheModelBack) {
  const fs::path manifest = dir.path() / "crashing_icd.json";
  std::ofstream(manifest) << R"({"file_format_version": "1.0.0", "ICD": {"library_path": ")" << CRASHING_VULKAN_DRIVER
                          << R"(", "api_version": "1.2.0"}})";
  EXPECT_TRUE(held_back_after_run(fixtures::tiny_model_path(), [&] {
    // Read by the loader each time it looks for drivers, so also after an earlier listing.
    for (const char* name : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES"}) ::setenv(name, manifest.c_str(), 1);
    (void)whisper_cpp_library()->gpu_devices();
  }));
}
#endif

}  // namespace
}  // namespace velloran::core::whisper
