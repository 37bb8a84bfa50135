#pragma once
// The shared model slot and the loader that tries the GPU first and the CPU otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/whisper/runtime.h"
#include "support/expected.h"
#include "support/guarded.h"

namespace velloran::core::whisper {

using ModelHandle = std::shared_ptr<LoadedModel>;
// Empty (null) until a load fills it. A model that leaves the slot lives on in its states.
using WhisperContextSlot = std::shared_ptr<support::Guarded<ModelHandle>>;
// Set when the selected model or model path changes; the next transcription reloads.
using ModelChangedFlag = std::shared_ptr<std::atomic<bool>>;

WhisperContextSlot make_whisper_context_slot();
ModelChangedFlag make_model_changed_flag();

// The library's text for a model it cannot load, and for a state it cannot make.
inline constexpr std::string_view kLibraryContextError = "Failed to create a new whisper context.";

struct LoadedContext {
  ModelHandle model;
  // Holds a literal "{X}" where the caller puts the load time.
  std::string backend_description;
};

// cpu_only is the "cpu_only" hardware acceleration setting, which forces the CPU like
// MARVOLEN_FORCE_CPU does. Every call reads the environment afresh and remembers nothing
// (the status recorder only reports).
Expected<LoadedContext, std::string> load_whisper_context(const RecognitionRuntime& runtime,
                                                               const std::string& path, bool flash_attn,
                                                               bool cpu_only = false);

// The description with every "{X}" replaced by the milliseconds.
std::string with_load_time(std::string description, std::uint64_t milliseconds);

struct LazyLoadRequest {
  WhisperModel selected_model = WhisperModel::Small;
  std::optional<std::string> model_path;
  bool flash_attn = false;
  bool cpu_only = false;
};

// The first step of every transcription: reload after a model change, load when the slot is
// empty. The error is the transcription's result text.
Expected<void, std::string> lazy_load_model(const RecognitionRuntime& runtime, support::Guarded<ModelHandle>& slot,
                                                 std::atomic<bool>& model_changed, const LazyLoadRequest& request);

}  // namespace velloran::core::whisper
