// The end of a dictation: capture stop, the wait for the recognised text, the hand-over to the
// persistence worker and the paste thread, and the way back to idle.

#include <optional>

#include "core/coordinator.h"
#include "core/coordinator_audio.h"
#include "core/coordinator_event_helpers.h"
#include "core/paste_thread.h"
#include "core/persistence_targets.h"
#include "core/stage_timing.h"
#include "core/state_guard.h"
#include "core/transcription_wait.h"
#include "core/ui_callback.h"
#include "services/text_postprocessor.h"
#include "support/log.h"

namespace velloran::core {

namespace {

constexpr std::string_view kTarget = "core::coordinator";
constexpr std::string_view kBlankAudio = "[BLANK_AUDIO]";

// Atomic stores on the hook's shared flags are sound whatever a failed registry holder left
// half-done, so a stop that cannot take the registry still lowers them.
void clear_hook_flags_ignoring_poison(bus::GuardedRegistry& registry) {
  auto guard = registry.lock_ignoring_poison();
  if (auto* flags = hook_flags(*guard)) {
    flags->recording_active.store(false);
    flags->processing_active.store(false);
    flags->cancel_requested.store(false);
  }
}

}  // namespace

std::string ApplicationCoordinator::postprocess_text(const std::string& text, const settings::AppSettings& settings) {
  if (!settings.text_post_processing_enabled) return text;
  services::PostProcessingOptions options{settings.selected_language, true, settings.text_post_processing_method,
                                          settings.custom_words};
  return services::TextPostProcessor::process(text, options);
}

void ApplicationCoordinator::ensure_audio_restored() {
  auto guard = registry_->lock();
  if (!guard) {
    log::warn(kTarget, "Failed to lock service registry for audio unmute safeguard: {}", guard.error().message());
    return;
  }
  recover_system_audio(**guard);
}

void ApplicationCoordinator::abandon_stop(std::string_view ui_state) {
  state_->set_recording(false);
  state_->set_processing(false);
  clear_hook_flags_ignoring_poison(*registry_);
  send_or_warn(bus::event::StateChanged{"idle"}, "Failed to emit StateChanged event: ");
  ensure_audio_restored();
  emit_ui_state(ui_state);
}

AppResult<void> ApplicationCoordinator::stop_recording() {
  support::Clock& clock = *environment_.clock;
  log::info(kTarget, "Stopping recording workflow");
  const auto t_stop = clock.steady_now();
  const settings::AppSettings settings = state_->get_settings();

  StoppedAudio audio;
  std::optional<std::string> stop_error;
  {
    auto registry = bus::lock_registry(*registry_);
    if (!registry) {
      abandon_stop("idle");
      return std::unexpected(std::move(registry).error());
    }
    if (auto stopped = stop_audio_capture(**registry)) {
      if (*stopped) {
        log::debug(kTarget, "AudioService stopped successfully");
        audio = std::move(**stopped);
      } else {
        stop_error = stopped->error().message();
      }
    } else {
      log::warn(kTarget, "AudioService not found in registry");
    }
  }
  if (stop_error) {
    log::error(kTarget, "Failed to stop AudioService: {}", *stop_error);
    abandon_stop("error-microphone");
    return std::unexpected(AppError::platform(fmt::format("Failed to stop recording: {}", *stop_error)));
  }
  log::info(kTarget, "[stage-timing] stop->audio_stop_ms={} recorded_duration_ms={}", elapsed_ms(clock, t_stop),
            audio.duration_ms);

  std::optional<StateGuard> guard;
  const std::atomic<bool>* cancel_flag = nullptr;
  if (auto registry = bus::lock_registry(*registry_)) {
    if (auto* flags = hook_flags(**registry)) {
      flags->recording_active.store(false);
      flags->processing_active.store(true);
      cancel_flag = &flags->cancel_requested;
      log::debug(kTarget, "InputHookManager: recording=false, processing=true");
      guard.emplace(registry_, false, true);
    } else {
      log::warn(kTarget, "InputHookServiceWindows not found in registry");
    }
  } else {
    // The samples are already out of the capture: go on without the hooks so they are stored.
    clear_hook_flags_ignoring_poison(*registry_);
  }

  state_->set_recording(false);
  state_->set_processing(true);
  log::debug(kTarget, "Cleared is_recording flag, set is_processing to true");
  send_or_warn(bus::event::StateChanged{"transcribing"}, "Failed to emit StateChanged event: ");
  emit_ui_state("processing");

  if (!audio.pending) {
    finish_stop(false, t_stop);
    return {};
  }
  log::info(kTarget, "Waiting for transcription result...");
  const auto t_wait = clock.steady_now();
  WaitOutcome outcome = wait_for_transcription(audio.pending, cancel_flag);
  audio.pending = nullptr;
  const std::uint64_t wait_ms = elapsed_ms(clock, t_wait);

  switch (outcome.kind) {
    case WaitOutcome::Kind::Failure:
      log::info(kTarget, "[stage-timing] stop->wait_transcription_error_ms={}", wait_ms);
      log::info(kTarget, "[stage-timing] stop->transcription_wait_ms={}", wait_ms);
      log::error(kTarget, "Transcription failed: {}", outcome.text);
      send_or_warn(bus::event::Error{outcome.text}, "Failed to emit Error event: ");
      finish_stop(false, t_stop);
      return {};
    case WaitOutcome::Kind::Cancelled:
      log::info(kTarget, "[stage-timing] stop->wait_transcription_cancelled_ms={}", wait_ms);
      log::info(kTarget, "[stage-timing] stop->transcription_wait_ms={}", wait_ms);
      log::info(kTarget, "Recording cancelled during processing, skipping transcription");
      state_->set_processing(false);
      if (auto registry = bus::lock_registry(*registry_)) {
        if (auto* flags = hook_flags(**registry)) flags->cancel_requested.store(false);
      }
      send_or_warn(bus::event::StateChanged{"idle"}, "Failed to emit StateChanged event: ");
      ensure_audio_restored();
      emit_ui_state("idle");
      return {};
    case WaitOutcome::Kind::Text:
      break;
  }

  const std::string& text = outcome.text;
  log::info(kTarget, "[stage-timing] stop->wait_transcription_ms={} stop->inference_ready_ms={}", wait_ms,
            elapsed_ms(clock, t_stop));
  log::info(kTarget, "[stage-timing] stop->transcription_wait_ms={}", wait_ms);
  log::info(kTarget, "Transcription completed: {} chars", text.size());
  const std::string final_text = postprocess_text(text, settings);
  if (final_text != text)
    log::info(kTarget, "Text post-processing applied: original={} chars, final={} chars", text.size(),
              final_text.size());
  // Exact bytes, no trimming: a lone space is speech.
  if (final_text.empty() || final_text == kBlankAudio || text == kBlankAudio) {
    log::info(kTarget, "Empty or blank audio transcription, skipping paste");
    finish_stop(false, t_stop);
    return {};
  }
  hand_over_text(final_text, audio, settings);
  finish_stop(true, t_stop);
  return {};
}

void ApplicationCoordinator::hand_over_text(const std::string& final_text, const StoppedAudio& audio,
                                            const settings::AppSettings& settings) {
  support::Clock& clock = *environment_.clock;
  const auto t_ready = clock.steady_now();
  const auto t_persist = clock.steady_now();

  std::shared_ptr<HistorySink> history;
  if (auto registry = registry_->lock(); !registry) {
    log::error(kTarget, "Failed to lock service registry for persistence queue: {}", registry.error().message());
  } else if (auto* manager = (*registry)->get<managers::history::HistoryManager>()) {
    history = history_target(*manager);
  }

  PersistenceJob job{
      .text = final_text,
      .samples = audio.samples,
      .duration_ms = audio.duration_ms,
      .language = settings.selected_language,
      .window_title = recording_context_ ? std::optional(recording_context_->window_title) : std::nullopt,
      .process_name = recording_context_ ? std::optional(recording_context_->process_name) : std::nullopt,
      .browser_url = recording_context_ ? recording_context_->browser_url : std::nullopt,
      .failsafe = failsafe_ ? failsafe_target(failsafe_) : nullptr,
      .audio_storage = audio_storage_ ? recording_target(audio_storage_) : nullptr,
      .history = std::move(history),
  };
  if (auto queued = enqueue_persistence_job(persistence_.sender, job); !queued) {
    log::error(kTarget, "Failed to enqueue persistence job: {}", queued.error().message());
    write_recovery_record(job, fmt::format("enqueue failed: {}", queued.error().message()), environment_.persistence);
  }
  log::info(kTarget, "[stage-timing] inference->history_failsafe_save_ms={}", elapsed_ms(clock, t_persist));

  spawn_paste_thread(PasteRequest{final_text, t_ready, registry_}, clock);
  send_or_warn(bus::event::TranscriptionComplete{final_text}, "Failed to emit TranscriptionComplete event: ");
}

void ApplicationCoordinator::finish_stop(bool announce_copied, std::chrono::steady_clock::time_point t_stop) {
  state_->set_processing(false);
  if (auto registry = bus::lock_registry(*registry_)) {
    if (auto* flags = hook_flags(**registry)) flags->cancel_requested.store(false);
  }
  send_or_warn(bus::event::StateChanged{"idle"}, "Failed to emit StateChanged event: ");
  if (announce_copied) {
    log::debug(kTarget, "[tooltip-flow] {} completion feedback pipeline: emitting copied before idle", "Windows");
    emit_ui_state("copied");
  }
  emit_ui_state("idle");
  ensure_audio_restored();
  log::info(kTarget, "[stage-timing] stop->idle_ready_ms={}", elapsed_ms(*environment_.clock, t_stop));
  log::info(kTarget, "Recording workflow stopped successfully");
}

}  // namespace velloran::core
