#pragma once
// The part of the recognition library the engine calls. The product uses whisper.cpp
// (whisper_library.h); tests can stand in for it to make the library refuse.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velloran::core::whisper {

struct ContextParams {
  bool use_gpu = false;
  bool flash_attn = false;
  int gpu_device = 0;
};

// What the engine changes of the library's greedy defaults.
struct DecodeParams {
  int n_threads = 1;
  bool no_timestamps = false;
  std::optional<std::string> language;  // nothing: the library detects it
  std::vector<std::int32_t> prompt_tokens;
  bool quiet = false;  // switches the library's printing off
};

// Returned by InferenceState::run when the library threw instead of answering.
inline constexpr int kLibraryExceptionCode = -1000;

// One inference state; it keeps its model alive.
class InferenceState {
 public:
  virtual ~InferenceState() = default;
  // The library's result code: 0 on success.
  virtual int run(const DecodeParams& params, std::span<const float> samples) = 0;
  virtual int segment_count() const = 0;
  // Null when the segment has no text.
  virtual const char* segment_text(int index) const = 0;
};

// A model loaded without state. Shared by the slot and every state made from it.
class LoadedModel : public std::enable_shared_from_this<LoadedModel> {
 public:
  virtual ~LoadedModel() = default;
  // Null when the library cannot make one.
  virtual std::unique_ptr<InferenceState> create_state() = 0;
  // Nothing when the text needs more than max_tokens tokens or cannot be tokenized.
  virtual std::optional<std::vector<std::int32_t>> tokenize(const std::string& text, int max_tokens) = 0;
};

// A device the library offers for GPU work, in the library's order.
struct GpuDevice {
  std::string description;
  bool hardware = true;  // an integrated or discrete GPU, not a software renderer
};

class RecognitionLibrary {
 public:
  virtual ~RecognitionLibrary() = default;
  // Null when the file cannot be loaded with these parameters.
  virtual std::shared_ptr<LoadedModel> load(const std::string& path, const ContextParams& params) = 0;
  virtual std::vector<GpuDevice> gpu_devices() = 0;
  // Whether a language code (lower-cased, as a run passes it) names a language of the library.
  virtual bool knows_language(const std::string& code) = 0;
};

}  // namespace velloran::core::whisper
