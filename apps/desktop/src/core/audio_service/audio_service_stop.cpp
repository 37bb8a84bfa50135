// The end of a recording: from the captured buffer to one pending recognition result, and the
// warm-up that loads the model before the first one.
#include <fmt/format.h>

#include <utility>

#include "core/audio_service/audio_service.h"
#include "core/audio_service/resample.h"
#include "core/audio_service/silence_gate.h"
#include "core/log_targets.h"
#include "core/ui_callback.h"
#include "core/whisper/env_flags.h"
#include "core/whisper/model_path.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/recognition_audio.h"

namespace velloran::core::audio_service {

namespace {

constexpr std::string_view kTarget = kAudioServiceLogTarget;

}  // namespace

Expected<void, ServiceError> AudioService::stop_recording() {
  stream_.reset();
  recording_active_ = false;
  invalidate_capture_id("");
  clear_level_session();
  auto handed_over = hand_over_recording();
  // Putting the volume back waits for the sound server's answers, which neither recognition
  // nor the stop has any need to wait for: it is queued once the recording is on its way.
  if (volume_.lowered()) {
    log::info(kTarget, "AudioService: Restoring system audio volume");
    volume_.restore();
  }
  log::info(kTarget, "AudioService: Recording stopped");
  return handed_over;
}

Expected<void, ServiceError> AudioService::hand_over_recording() {
  std::vector<float> samples;
  {
    auto buffer = capture_buffer_->lock();
    if (!buffer)
      return std::unexpected(
          ServiceError::audio(fmt::format("Failed to acquire captured buffer lock: {}", buffer.error().message())));
    samples = std::exchange(**buffer, {});
  }
  // A lost rate leaves the samples at whatever rate they were captured.
  if (auto rate_slot = capture_sample_rate_->lock()) {
    std::uint32_t rate = (*rate_slot)->value_or(support::kRecognitionSampleRate);
    if (rate != support::kRecognitionSampleRate) samples = audio_service::resample_to_16k(samples, rate);
  }

  last_recording_ = samples;

  // Shorter recordings give the empty text.
  if (samples.size() < support::kMinimumRecognitionSamples) {
    send_at_once(std::string());
    return {};
  }
  float loudest = audio_service::max_window_rms(samples);
  float threshold = audio_service::silence_threshold(silence_gate_level_);
  if (audio_service::is_gated(loudest, threshold)) {
    log::info(kTarget,
              "AudioService: skipped transcription due to silence gate (max_window_rms={:.6f}, threshold={:.6f}, "
              "level={:.1f})",
              loudest, threshold, silence_gate_level_);
    send_at_once(std::string(support::kBlankAudioMarker));
    return {};
  }
  hand_to_transcription(std::move(samples), keeper_ ? keeper_() : whisper::BeforeRecognition{});
  return {};
}

void AudioService::send_at_once(whisper::TranscriptionResult result) {
  whisper::spawn_prepared_state_discard(recognition_, count_recognition_task());
  auto [sender, receiver] = support::Channel<whisper::TranscriptionResult>::create();
  transcription_receiver_ = std::move(receiver);
  (void)sender.send(std::move(result));
}

void AudioService::hand_to_transcription(std::vector<float> samples, whisper::BeforeRecognition before_recognition) {
  auto [sender, receiver] = support::Channel<whisper::TranscriptionResult>::create();
  transcription_receiver_ = std::move(receiver);
  auto finished = count_recognition_task();
  // A thread that cannot be started still answers, with an error text.
  whisper::spawn_transcription(recognition_, whisper::TranscriptionJob{
                                                 .result = std::move(sender),
                                                 .language = language_,
                                                 .custom_words = custom_words_,
                                                 .samples = std::move(samples),
                                                 .model_path = model_path_,
                                                 .slot = whisper_context_slot_,
                                                 .model_changed = model_changed_,
                                                 .selected_model = selected_model_,
                                                 .flash_attn = effective_flash_attn(),
                                                 .no_timestamps = effective_no_timestamps(),
                                                 .cpu_only = cpu_only_,
                                                 .before_recognition = std::move(before_recognition),
                                                 .finished = std::move(finished),
                                             });
}

std::function<void()> AudioService::count_recognition_task() {
  {
    std::lock_guard lock(transcriptions_->mutex);
    ++transcriptions_->running;
  }
  return [state = transcriptions_] {
    {
      std::lock_guard lock(state->mutex);
      --state->running;
    }
    state->ended.notify_all();
  };
}

void AudioService::prepare_inference_state() {
  whisper::spawn_state_preparation(recognition_, whisper::PreparationJob{
                                                     .slot = whisper_context_slot_,
                                                     .model_changed = model_changed_,
                                                     .finished = count_recognition_task(),
                                                 });
}

bool AudioService::effective_flash_attn() const {
  return whisper::env_flag_metal_flash_attn(*recognition_.environment, whisper_metal_flash_attn_);
}

bool AudioService::effective_no_timestamps() const {
  return whisper::env_flag_no_timestamps(*recognition_.environment, whisper_no_timestamps_);
}

void AudioService::start_model_warmup() {
  auto found = whisper::resolve_model_path(recognition_.locator, selected_model_, model_path_);
  if (!found) {
    log::info(kTarget, "Warmup: no model path found, skipping");
    return;
  }
  if (recognition_.marker && recognition_.marker->ended_the_program(*found)) {
    emit_ui_state(UiState::ErrorMissingModel);
    return;
  }
  {
    std::lock_guard lock(warmup_->mutex);
    warmup_->running = true;
  }
  auto finished = [state = warmup_] {
    {
      std::lock_guard lock(state->mutex);
      state->running = false;
    }
    state->ended.notify_all();
  };
  whisper::spawn_model_warmup(recognition_, whisper::WarmupJob{
                                                .model_path = *found,
                                                .slot = whisper_context_slot_,
                                                .flash_attn = effective_flash_attn(),
                                                .no_timestamps = effective_no_timestamps(),
                                                .cpu_only = cpu_only_,
                                                .finished = std::move(finished),
                                            });
}

}  // namespace velloran::core::audio_service
