#pragma once
// The warm-up thread, the one transcription per dictation, and its state made ahead.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/whisper/whisper_context.h"
#include "settings/enums.h"
#include "support/channel.h"
#include "support/expected.h"
#include "support/recognition_audio.h"

namespace velloran::core::whisper {

// The recognised text, or an error text.
using TranscriptionResult = Expected<std::string, std::string>;
using ResultSender = support::Channel<TranscriptionResult>::Sender;

struct WarmupJob {
  std::filesystem::path model_path = {};
  WhisperContextSlot slot = {};
  bool flash_attn = false;
  bool no_timestamps = false;
  bool cpu_only = false;
  // Called once the warm-up has ended, whichever way, also when its thread cannot start.
  std::function<void()> finished = {};
};

// Run on the recognition thread with the job's samples before the engine sees them.
using BeforeRecognition = std::function<void(std::span<const float>)>;

// Values fixed when the dictation stopped; only the slot and the flag are shared.
struct TranscriptionJob {
  ResultSender result;
  std::string language{settings::kDetectLanguage};
  std::vector<std::string> custom_words = {};
  std::vector<float> samples = {};  // 16 kHz mono
  std::optional<std::string> model_path = {};
  WhisperContextSlot slot = {};
  ModelChangedFlag model_changed = {};
  WhisperModel selected_model = WhisperModel::Small;
  bool flash_attn = false;
  bool no_timestamps = false;
  bool cpu_only = false;
  BeforeRecognition before_recognition = {};
  // Called once the thread has let go of everything it holds, also when it cannot start.
  std::function<void()> finished = {};
};

// A recording has started: the state its transcription will run on is made meanwhile.
struct PreparationJob {
  WhisperContextSlot slot = {};
  ModelChangedFlag model_changed = {};
  // Called once the task has ended, also when it cannot be queued.
  std::function<void()> finished = {};
};

inline constexpr int kMaxPromptTokens = 256;

// Nothing (detect) for an empty or "auto" language after trimming and lower-casing.
std::optional<std::string> recognition_language(std::string_view language);
// The custom words as one prompt text, in list order.
std::string vocabulary_prompt_text(std::span<const std::string> words);
// The prompt tokens, or the error text of a prompt that cannot be used.
Expected<std::vector<std::int32_t>, std::string> tokenize_vocabulary(LoadedModel& model, const std::string& text);
// The library's text for a failed inference.
std::string inference_error_text(int code);
// Every readable segment trimmed, each followed by one blank; nothing when none was readable.
std::optional<std::string> collect_segment_text(const InferenceState& state);

void model_warmup_thread(RecognitionRuntime runtime, WarmupJob job);
// Sends exactly one result on the job's channel.
void transcription_thread(RecognitionRuntime runtime, TranscriptionJob job);

// Start the bodies on the runtime's threads (a transcription on its worker when it has one).
// When no thread can be made the transcription still gets its one result, an error text.
void spawn_model_warmup(RecognitionRuntime runtime, WarmupJob job);
void spawn_transcription(RecognitionRuntime runtime, TranscriptionJob job);
// On the worker, ahead of the transcriptions queued after it; nothing without a worker or
// before a model is loaded.
void spawn_state_preparation(RecognitionRuntime runtime, PreparationJob job);
// A recording that ends without a transcription: the state made for it is freed on the
// worker, where it was made.
void spawn_prepared_state_discard(RecognitionRuntime runtime, std::function<void()> finished);

}  // namespace velloran::core::whisper
