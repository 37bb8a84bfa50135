// The end of a dictation: capture stop, the wait for the recognised text, the hand-over to the
// persistence worker and the paste thread, and the way back to idle.

#include <optional>

#include "bus/events.h"
#include "bus/registry.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_audio.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/coordinator/coordinator_persistence.h"
#include "core/coordinator/dictation_phase.h"
#include "core/coordinator/held_recording.h"
#include "core/log_targets.h"
#include "core/coordinator/paste_thread.h"
#include "core/coordinator/persistence_targets.h"
#include "core/coordinator/stage_timing.h"
#include "core/coordinator/state_guard.h"
#include "core/coordinator/transcription_wait.h"
#include "services/text_postprocessor.h"
#include "settings/app_settings.h"
#include "support/log.h"
#include "support/recognition_audio.h"
#include "toast_queue.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = kCoordinatorLogTarget;
}  // namespace

// Owns what one stop works with: the stopped audio, the hook's cancel request, the guard and
// the stage timings. Run once.
class StopWorkflow {
 public:
  explicit StopWorkflow(ApplicationCoordinator& coordinator)
      : c_(coordinator),
        clock_(*coordinator.environment_.clock),
        phase_(*coordinator.state_, *coordinator.event_bus_, kTarget) {}

  AppResult<void> run();

 private:
  AppResult<void> finish(bool announce_copied);
  AppResult<void> finish_cancelled();
  // A stop that cannot go on: every copy of the phase back to idle, audio restored.
  void abandon(UiState ui_state);
  // Returns whether the text went to the paste thread.
  bool hand_over(const std::string& final_text);
  // No text came of the recording, but the speech itself is kept in the failsafe ring.
  void keep_recording_only();
  std::shared_ptr<FailsafeSink> ring_target() const;
  void restore_audio() { c_.ensure_audio_restored(); }
  void reached(StopStep step) const {
    c_.environment_.threads->at_stop_step_for_testing(step);
  }
  // What the stop returns: a registry found poisoned after the capture stopped is reported
  // once the dictation has been kept safe.
  AppResult<void> outcome() {
    if (registry_error_) return std::unexpected(std::move(*registry_error_));
    return {};
  }

  ApplicationCoordinator& c_;
  support::Clock& clock_;
  PhaseKeeper phase_;
  settings::AppSettings settings_;
  std::chrono::steady_clock::time_point t_stop_;
  std::chrono::steady_clock::time_point t_wait_;
  StoppedAudio audio_;
  std::shared_ptr<HeldRecording> held_;
  std::optional<platform::windows::DictationHooks> hooks_;
  std::optional<AppError> registry_error_;
  // The window the dictation was spoken into, asked as it ends; unset without a windows facility.
  std::optional<std::optional<os::WindowId>> spoken_into_;
  // Declared last: released first on the way out, after everything the stop announces.
  std::optional<StateGuard> guard_;
};

AppResult<void> StopWorkflow::run() {
  log::info(kTarget, "Stopping recording workflow");
  reached(StopStep::Begun);
  t_stop_ = clock_.steady_now();
  if (auto& windows = c_.environment_.desktop.windows) spoken_into_ = windows->foreground_window();
  settings_ = c_.state_->get_settings();
  c_.held_recording_.reset();

  std::optional<std::string> stop_error;
  {
    auto registry = bus::lock_registry(*c_.registry_);
    // A poisoned registry must not leave the microphone open: the capture is stopped through it
    // all the same, and the dictation goes on to be kept, as below.
    if (!registry) registry_error_ = std::move(registry).error();
    auto services = registry ? std::move(*registry) : c_.registry_->lock_ignoring_poison();
    if (auto stopped = stop_audio_capture(*services)) {
      log::debug(kTarget, "AudioService stopped successfully");
      audio_ = std::move(*stopped);
    } else if (auto* error = std::get_if<ServiceError>(&stopped.error())) {
      stop_error = error->message();
    } else {
      log::warn(kTarget, "AudioService not found in registry");
    }
  }
  held_ = std::exchange(c_.held_recording_, nullptr);
  if (stop_error) {
    log::error(kTarget, "Failed to stop AudioService: {}", *stop_error);
    abandon(UiState::ErrorMicrophone);
    return std::unexpected(AppError::platform(fmt::format("Failed to stop recording: {}", *stop_error)));
  }
  log::info(kTarget, "[stage-timing] stop->audio_stop_ms={} recorded_duration_ms={}", elapsed_ms(clock_, t_stop_),
            audio_.samples.duration_ms());
  reached(StopStep::CaptureStopped);

  if (auto registry = bus::lock_registry(*c_.registry_)) {
    hooks_ = find_dictation_hooks(**registry);
  } else {
    // The samples are already out of the capture: the dictation goes on so that they and its
    // text are kept (failsafe ring, journal), but it cannot reach the clipboard.
    if (!registry_error_) registry_error_ = std::move(registry).error();
    hooks_ = find_dictation_hooks_ignoring_poison(*c_.registry_);
  }
  if (auto guard = phase_.transition(DictationPhase::Processing, {.hooks = hooks_})) guard_.emplace(std::move(*guard));

  if (!audio_.pending) return finish(false);
  log::info(kTarget, "Waiting for transcription result...");
  t_wait_ = clock_.steady_now();
  std::function<bool()> cancel_requested;
  if (hooks_) cancel_requested = [hooks = *hooks_] { return hooks.cancel_requested(); };
  WaitOutcome result = wait_for_transcription(*audio_.pending, cancel_requested);
  audio_.pending.reset();
  const std::uint64_t wait_ms = elapsed_ms(clock_, t_wait_);

  switch (result.kind) {
    case WaitOutcome::Kind::Failure:
      log::info(kTarget, "[stage-timing] stop->wait_transcription_error_ms={}", wait_ms);
      log::info(kTarget, "[stage-timing] stop->transcription_wait_ms={}", wait_ms);
      log::error(kTarget, "Transcription failed: {}", result.text);
      c_.send_or_warn(bus::event::Error{result.text}, "Failed to emit Error event: ");
      keep_recording_only();
      return finish(false);
    case WaitOutcome::Kind::Cancelled:
      log::info(kTarget, "[stage-timing] stop->wait_transcription_cancelled_ms={}", wait_ms);
      log::info(kTarget, "[stage-timing] stop->transcription_wait_ms={}", wait_ms);
      log::info(kTarget, "Recording cancelled during processing, skipping transcription");
      return finish_cancelled();
    case WaitOutcome::Kind::Text:
      break;
  }

  const std::string& text = result.text;
  log::info(kTarget, "[stage-timing] stop->wait_transcription_ms={} stop->inference_ready_ms={}", wait_ms,
            elapsed_ms(clock_, t_stop_));
  log::info(kTarget, "[stage-timing] stop->transcription_wait_ms={}", wait_ms);
  log::info(kTarget, "Transcription completed: {} chars", text.size());
  const std::string final_text = ApplicationCoordinator::postprocess_text(text, settings_);
  if (final_text != text)
    log::info(kTarget, "Text post-processing applied: original={} chars, final={} chars", text.size(),
              final_text.size());
  // Exact bytes, no trimming: a lone space is speech. Post-processing turns a marker into
  // something else or leaves it, so the recognised text is the one to test for it.
  if (final_text.empty() || text == support::kBlankAudioMarker) {
    log::info(kTarget, "Empty or blank audio transcription, skipping paste");
    return finish(false);
  }
  return finish(hand_over(final_text));
}

std::shared_ptr<FailsafeSink> StopWorkflow::ring_target() const {
  if (held_) return held_;
  return failsafe_target(c_.failsafe_);
}

void StopWorkflow::keep_recording_only() {
  auto ring = ring_target();
  if (!ring || !audio_.samples) return;
  if (auto queued = enqueue_recording(c_.persistence_->sender, ring, audio_.samples); !queued) {
    log::error(kTarget, "Failed to enqueue failsafe recording: {}", queued.error().message());
    (void)ring->save_recording(audio_.samples.audio());  // no worker: here, or never
  }
}

bool StopWorkflow::hand_over(const std::string& final_text) {
  // One instant serves the paste thread and the hand-over timing.
  const auto t_ready = clock_.steady_now();

  std::shared_ptr<HistorySink> history;
  if (auto registry = c_.registry_->lock(); !registry) {
    log::error(kTarget, "Failed to lock service registry for persistence queue: {}", registry.error().message());
  } else if (auto* manager = (*registry)->get<managers::history::HistoryManager>()) {
    history = history_target(*manager);
  }

  const auto& context = c_.recording_context_;
  PersistenceJob job{
      .text = final_text,
      .samples = audio_.samples,
      .language = settings_.selected_language,
      .window_title = context ? std::optional(context->window_title) : std::nullopt,
      .process_name = context ? std::optional(context->process_name) : std::nullopt,
      .browser_url = context ? context->browser_url : std::nullopt,
      .failsafe = ring_target(),
      .audio_storage = recording_target(c_.audio_storage_),
      .history = std::move(history),
  };
  // The queued copy shares the samples; this one stays for the journal.
  if (auto queued = enqueue_persistence_job(c_.persistence_->sender, job); !queued) {
    log::error(kTarget, "Failed to enqueue persistence job: {}", queued.error().message());
    write_recovery_record(job, fmt::format("enqueue failed: {}", queued.error().message()),
                          c_.environment_.persistence);
    // The journal has no audio: without a worker the ring takes it here.
    if (job.failsafe && job.samples) (void)job.failsafe->save_recording(job.samples.audio());
  }
  log::info(kTarget, "[stage-timing] inference->history_failsafe_save_ms={}", elapsed_ms(clock_, t_ready));

  bool pasting = false;
  if (!registry_error_) {
    PasteRequest request{final_text, t_ready, c_.registry_, c_.insertion_, spoken_into_};
    pasting = c_.environment_.threads->start_paste(c_.pastes_, std::move(request), clock_);
    // Nothing will insert or copy the text: "copied" would be untrue. Queued: this thread holds
    // the coordinator lock, and the next press must not wait for the notification server.
    if (!pasting) c_.toasts_->post("Error", "Insert failed: could not start the paste thread");
  }
  c_.send_or_warn(bus::event::TranscriptionComplete{final_text}, "Failed to emit TranscriptionComplete event: ");
  return pasting;
}

AppResult<void> StopWorkflow::finish(bool announce_copied) {
  phase_.transition(DictationPhase::Idle, {.hooks = hooks_,
                                           .announce_copied = announce_copied,
                                           .restore_audio = [this] { restore_audio(); }});
  log::info(kTarget, "[stage-timing] stop->idle_ready_ms={}", elapsed_ms(clock_, t_stop_));
  if (registry_error_) return outcome();
  log::info(kTarget, "Recording workflow stopped successfully");
  return {};
}

AppResult<void> StopWorkflow::finish_cancelled() {
  phase_.transition(DictationPhase::Idle, {.hooks = hooks_,
                                           .restore_audio = [this] { restore_audio(); },
                                           .restore_audio_before_ui = true});
  return outcome();
}

void StopWorkflow::abandon(UiState ui_state) {
  phase_.transition(DictationPhase::Idle, {.hooks = find_dictation_hooks_ignoring_poison(*c_.registry_),
                                           .warn_without_hooks = false,
                                           .ui_state = ui_state,
                                           .restore_audio = [this] { restore_audio(); },
                                           .restore_audio_before_ui = true});
}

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

AppResult<void> ApplicationCoordinator::stop_recording() { return StopWorkflow(*this).run(); }

}  // namespace velloran::core::coordinator
