// Every way into a library behind the engine's mark, its objects' making and freeing included:
// a fault in any of them is the engine's.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <memory>
#include <string>
#include <vector>

#include "core/whisper/engine_marked_library.h"
#include "core/whisper/fatal_signal_note.h"

namespace velloran::core::whisper {
namespace {

// The calls the library saw, each with whether it ran on an engine thread.
struct Seen {
  std::vector<std::string> calls;
  std::vector<std::string> unmarked;

  void call(const std::string& name) {
    char thread[kThreadNameSize] = {};
    ::prctl(PR_GET_NAME, thread, 0, 0, 0);
    calls.push_back(name);
    if (kEngineThreadName != thread) unmarked.push_back(name);
  }
};

// Keeps its model alive, as a state of the real library does.
class ProbeState final : public InferenceState {
 public:
  ProbeState(std::shared_ptr<Seen> seen, std::shared_ptr<LoadedModel> model)
      : seen_(std::move(seen)), model_(std::move(model)) {}
  ~ProbeState() override { seen_->call("free state"); }
  int run(const DecodeParams&, std::span<const float>) override { return seen_->call("run"), 0; }
  int segment_count() const override { return seen_->call("segment count"), 1; }
  const char* segment_text(int) const override { return seen_->call("segment text"), "text"; }

 private:
  std::shared_ptr<Seen> seen_;
  std::shared_ptr<LoadedModel> model_;
};

class ProbeModel final : public LoadedModel {
 public:
  explicit ProbeModel(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  ~ProbeModel() override { seen_->call("free model"); }
  std::unique_ptr<InferenceState> create_state() override {
    seen_->call("create state");
    return std::make_unique<ProbeState>(seen_, shared_from_this());
  }
  std::optional<std::vector<std::int32_t>> tokenize(const std::string&, int) override {
    seen_->call("tokenize");
    return std::vector<std::int32_t>{1};
  }

 private:
  std::shared_ptr<Seen> seen_;
};

class ProbeLibrary final : public RecognitionLibrary {
 public:
  explicit ProbeLibrary(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) { seen_->call("make library"); }
  ~ProbeLibrary() override { seen_->call("free library"); }
  std::shared_ptr<LoadedModel> load(const std::string&, const ContextParams&) override {
    seen_->call("load");
    return std::make_shared<ProbeModel>(seen_);
  }
  std::vector<GpuDevice> gpu_devices() override { return seen_->call("gpu devices"), std::vector<GpuDevice>{}; }
  bool knows_language(const std::string&) override { return seen_->call("knows language"), true; }

 private:
  std::shared_ptr<Seen> seen_;
};

std::string thread_name() {
  char name[kThreadNameSize] = {};
  ::prctl(PR_GET_NAME, name, 0, 0, 0);
  return name;
}

TEST(EngineMarkedLibrary, EveryCallAndEveryFreeRunsAsTheEngine) {
  auto seen = std::make_shared<Seen>();
  const std::string caller = thread_name();
  {
    auto library = engine_marked_library([&] { return std::make_shared<ProbeLibrary>(seen); });
    (void)library->gpu_devices();
    (void)library->knows_language("en");
    auto model = library->load("model.bin", {});
    ASSERT_NE(model, nullptr);
    (void)model->tokenize("words", 4);
    ASSERT_NE(model->create_state(), nullptr);
    // The model goes with its owner here, not with a state.
    model.reset();
    model = library->load("model.bin", {});
    auto state = model->create_state();
    ASSERT_NE(state, nullptr);
    // The state outlives the model and the library that made it, as a prepared state can.
    model.reset();
    library.reset();
    (void)state->run({}, {});
    (void)state->segment_count();
    (void)state->segment_text(0);
  }
  EXPECT_EQ(seen->calls, (std::vector<std::string>{"make library", "gpu devices", "knows language", "load", "tokenize",
                                                   "create state", "free state", "free model", "load",
                                                   "create state", "free library", "run", "segment count",
                                                   "segment text", "free state", "free model"}));
  EXPECT_TRUE(seen->unmarked.empty()) << "unmarked: " << ::testing::PrintToString(seen->unmarked);
  EXPECT_EQ(thread_name(), caller) << "the caller's name comes back after each call";
}

}  // namespace
}  // namespace velloran::core::whisper
