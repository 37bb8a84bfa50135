#pragma once
// A scripted stand-in for the recognition library, for the answers the real one rarely gives.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/whisper/library.h"

namespace velloran::core::whisper::testing {

struct FakeScript {
  std::vector<GpuDevice> gpu_devices = {{"Test GPU", true}};
  std::deque<bool> load_results;  // front first; empty means every load succeeds
  std::function<void()> during_load;
  bool state_fails = false;
  int run_code = 0;
  std::vector<std::optional<std::string>> segments;  // nullopt: a segment without text
  std::optional<int> token_count = 3;                // nullopt: the tokenizer refuses
};

struct FakeCalls {
  std::vector<std::string> load_paths;
  std::vector<ContextParams> loads;
  std::vector<std::string> tokenized;
  std::vector<DecodeParams> runs;
  std::vector<std::vector<float>> run_samples;
  std::vector<int> run_models;  // which loaded model (1, 2, ...) each run used
  int states_made = 0;
  std::vector<int> run_states;  // which state (1, 2, ... in the order made) each run used
};

class FakeLibrary final : public RecognitionLibrary {
 public:
  FakeScript script;
  FakeCalls calls;

  std::shared_ptr<LoadedModel> load(const std::string& path, const ContextParams& params) override;
  std::vector<GpuDevice> gpu_devices() override { return script.gpu_devices; }
  bool knows_language(const std::string&) override { return true; }

 private:
  int loaded_ = 0;
};

}  // namespace velloran::core::whisper::testing
