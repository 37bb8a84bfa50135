#include "fake_library.h"

namespace velloran::core::whisper::testing {
namespace {

class FakeState final : public InferenceState {
 public:
  FakeState(std::shared_ptr<LoadedModel> model, FakeLibrary& library, int id)
      : model_(std::move(model)), library_(library), id_(id), serial_(++library.calls.states_made) {}
  int run(const DecodeParams& params, std::span<const float> samples) override {
    library_.calls.runs.push_back(params);
    library_.calls.run_samples.emplace_back(samples.begin(), samples.end());
    library_.calls.run_models.push_back(id_);
    library_.calls.run_states.push_back(serial_);
    return library_.script.run_code;
  }
  int segment_count() const override { return static_cast<int>(library_.script.segments.size()); }
  const char* segment_text(int index) const override {
    const auto& segment = library_.script.segments[static_cast<std::size_t>(index)];
    return segment ? segment->c_str() : nullptr;
  }

 private:
  std::shared_ptr<LoadedModel> model_;
  FakeLibrary& library_;
  int id_;
  int serial_;
};

class FakeModel final : public LoadedModel {
 public:
  FakeModel(FakeLibrary& library, int id) : library_(library), id_(id) {}
  std::unique_ptr<InferenceState> create_state() override {
    if (library_.script.state_fails) return nullptr;
    return std::make_unique<FakeState>(shared_from_this(), library_, id_);
  }
  std::optional<std::vector<std::int32_t>> tokenize(const std::string& text, int max_tokens) override {
    library_.calls.tokenized.push_back(text);
    auto count = library_.script.token_count;
    if (!count || *count > max_tokens) return std::nullopt;
    return std::vector<std::int32_t>(static_cast<std::size_t>(*count), 7);
  }

 private:
  FakeLibrary& library_;
  int id_;
};

}  // namespace

std::shared_ptr<LoadedModel> FakeLibrary::load(const std::string& path, const ContextParams& params) {
  calls.load_paths.push_back(path);
  calls.loads.push_back(params);
  if (script.during_load) script.during_load();
  bool ok = true;
  if (!script.load_results.empty()) {
    ok = script.load_results.front();
    script.load_results.pop_front();
  }
  if (!ok) return nullptr;
  return std::make_shared<FakeModel>(*this, ++loaded_);
}

}  // namespace velloran::core::whisper::testing
