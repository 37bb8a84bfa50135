#include "core/whisper/engine_marked_library.h"

#include <string>
#include <utility>
#include <vector>

#include "core/whisper/fatal_signal_note.h"

namespace velloran::core::whisper {
namespace {

template <typename Call>
decltype(auto) at_work(Call&& call) {
  EngineAtWork engine;
  return std::forward<Call>(call)();
}

// Frees what it holds under the mark: the last owner of a library object frees it in the library.
template <typename Inner>
void release_at_work(Inner& inner) {
  at_work([&] { inner.reset(); });
}

class MarkedState final : public InferenceState {
 public:
  explicit MarkedState(std::unique_ptr<InferenceState> inner) : inner_(std::move(inner)) {}
  ~MarkedState() override { release_at_work(inner_); }
  MarkedState(const MarkedState&) = delete;
  MarkedState& operator=(const MarkedState&) = delete;

  int run(const DecodeParams& params, std::span<const float> samples) override {
    return at_work([&] { return inner_->run(params, samples); });
  }
  int segment_count() const override {
    return at_work([&] { return inner_->segment_count(); });
  }
  const char* segment_text(int index) const override {
    return at_work([&] { return inner_->segment_text(index); });
  }

 private:
  std::unique_ptr<InferenceState> inner_;
};

class MarkedModel final : public LoadedModel {
 public:
  explicit MarkedModel(std::shared_ptr<LoadedModel> inner) : inner_(std::move(inner)) {}
  ~MarkedModel() override { release_at_work(inner_); }
  MarkedModel(const MarkedModel&) = delete;
  MarkedModel& operator=(const MarkedModel&) = delete;

  std::unique_ptr<InferenceState> create_state() override {
    auto state = at_work([&] { return inner_->create_state(); });
    if (!state) return nullptr;
    return std::make_unique<MarkedState>(std::move(state));
  }
  std::optional<std::vector<std::int32_t>> tokenize(const std::string& text, int max_tokens) override {
    return at_work([&] { return inner_->tokenize(text, max_tokens); });
  }

 private:
  std::shared_ptr<LoadedModel> inner_;
};

class MarkedLibrary final : public RecognitionLibrary {
 public:
  explicit MarkedLibrary(std::shared_ptr<RecognitionLibrary> inner) : inner_(std::move(inner)) {}
  ~MarkedLibrary() override { release_at_work(inner_); }
  MarkedLibrary(const MarkedLibrary&) = delete;
  MarkedLibrary& operator=(const MarkedLibrary&) = delete;

  std::shared_ptr<LoadedModel> load(const std::string& path, const ContextParams& params) override {
    auto model = at_work([&] { return inner_->load(path, params); });
    if (!model) return nullptr;
    return std::make_shared<MarkedModel>(std::move(model));
  }
  std::vector<GpuDevice> gpu_devices() override {
    return at_work([&] { return inner_->gpu_devices(); });
  }
  bool knows_language(const std::string& code) override {
    return at_work([&] { return inner_->knows_language(code); });
  }

 private:
  std::shared_ptr<RecognitionLibrary> inner_;
};

}  // namespace

std::shared_ptr<RecognitionLibrary> engine_marked_library(
    const std::function<std::shared_ptr<RecognitionLibrary>()>& make) {
  auto inner = at_work(make);
  if (!inner) return nullptr;
  return std::make_shared<MarkedLibrary>(std::move(inner));
}

}  // namespace velloran::core::whisper
