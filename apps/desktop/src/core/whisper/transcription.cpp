#include "core/whisper/transcription.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "core/log_targets.h"
#include "core/whisper/cpu_busy_meter.h"
#include "core/whisper/engine_wait.h"
#include "core/whisper/prepared_state.h"
#include "support/log.h"
#include "support/unicode_case.h"
#include "support/utf8.h"

namespace velloran::core::whisper {
namespace {

constexpr std::string_view kTarget = kAudioServiceLogTarget;

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

using support::unicode_lower;

DecodeParams decode_params(const RecognitionRuntime& runtime, bool no_timestamps,
                           std::optional<double> busy_processors = std::nullopt) {
  const EngineWaiting waiting = runtime.environment && engine_waits_sleep(*runtime.environment)
                                    ? EngineWaiting::Sleeping
                                    : EngineWaiting::Spinning;
  DecodeParams params;
  params.n_threads = recognition_thread_count(*runtime.cpu, busy_processors, waiting);
  params.no_timestamps = no_timestamps;
  return params;
}

// A code the library does not know would garble its task tokens: detection instead.
std::optional<std::string> engine_language(const RecognitionRuntime& runtime, std::string_view setting) {
  auto language = recognition_language(setting);
  if (!language || runtime.library->knows_language(*language)) return language;
  if (runtime.unknown_language->first_time(*language))
    log::warn(kTarget, "Language setting '{}' is not a language the recognition knows; detecting the language instead",
              support::log_value(*language));
  return std::nullopt;
}

TranscriptionResult run_transcription(const RecognitionRuntime& runtime, TranscriptionJob& job) {
  std::optional<ModelMarker::Use> in_use;
  if (runtime.marker) {
    if (auto path = resolve_model_path(runtime.locator, job.selected_model, job.model_path)) {
      if (runtime.marker->ended_the_program(*path))
        return std::unexpected(fmt::format("Whisper model load failed: the model ended the program the last time it ran: {}",
                                           path_display_text(*path)));
      in_use.emplace(runtime.marker->note(*path));
    }
  }
  auto loaded = lazy_load_model(runtime, *job.slot, *job.model_changed,
                                {job.selected_model, job.model_path, job.flash_attn, job.cpu_only});
  if (!loaded) return forward_error(loaded);

  auto guard = job.slot->lock();
  if (!guard) return std::unexpected(fmt::format("Failed to lock whisper context: {}", guard.error().message()));
  ModelHandle model = **guard;
  if (!model) return std::unexpected(std::string("Whisper context not initialized"));

  std::optional<double> busy;
  if (runtime.busy) busy = runtime.busy->take_busy_processors();
  DecodeParams params = decode_params(runtime, job.no_timestamps, busy);
  log::debug(kTarget, "Recognition threads: {}", params.n_threads);
  params.language = engine_language(runtime, job.language);
  if (!job.custom_words.empty()) {
    auto tokens = tokenize_vocabulary(*model, vocabulary_prompt_text(job.custom_words));
    if (!tokens) {
      log::warn(kTarget, "Failed to tokenize custom vocabulary: {}", tokens.error());
    } else {
      log::debug(kTarget, "Injected {} vocabulary tokens", tokens->size());
      params.prompt_tokens = std::move(*tokens);
    }
  }
  log::info(kTarget, "Whisper decode options: no_timestamps={} flash_attn={}", bool_text(job.no_timestamps),
            bool_text(job.flash_attn));
  log::debug(kTarget, "Starting transcription: {} samples", job.samples.size());

  std::unique_ptr<InferenceState> state;
  if (runtime.prepared) state = runtime.prepared->take(model);
  if (!state) state = model->create_state();
  if (!state) {
    auto message = fmt::format("State creation error: {}", kLibraryContextError);
    log::error(kTarget, "{}", message);
    return std::unexpected(message);
  }
  auto started = std::chrono::steady_clock::now();
  if (int code = state->run(params, job.samples); code != 0) {
    auto text = inference_error_text(code);
    log::error(kTarget, "Whisper inference error: {}", text);
    return std::unexpected(fmt::format("Inference error: {}", text));
  }
  log::info(kTarget, "Whisper inference took {} ms", elapsed_ms(started));

  auto collected = collect_segment_text(*state);
  // No segment at all is no speech: an empty text lets the caller treat it as blank instead of
  // pasting a placeholder that claims something was copied.
  if (!collected) return std::string();
  std::string text(support::trim_white_space(*collected));
  log::info(kTarget, "Transcription completed: {}", support::log_value(text));
  return text;
}

}  // namespace

std::optional<std::string> recognition_language(std::string_view language) {
  auto lowered = unicode_lower(support::trim_white_space(language));
  if (lowered.empty() || lowered == settings::kDetectLanguage) return std::nullopt;
  if (lowered.find('\0') != std::string::npos) {
    // The library takes a C string; a damaged setting falls back to detection.
    log::warn(kTarget, "Language setting contains a NUL character; detecting the language instead");
    return std::nullopt;
  }
  return lowered;
}

std::string vocabulary_prompt_text(std::span<const std::string> words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ", ";
    text += words[i];
  }
  return text;
}

Expected<std::vector<std::int32_t>, std::string> tokenize_vocabulary(LoadedModel& model, const std::string& text) {
  if (auto nul = text.find('\0'); nul != std::string::npos)
    return std::unexpected(fmt::format("A null byte was detected in a user-provided string. Index: {}", nul));
  auto tokens = model.tokenize(text, kMaxPromptTokens);
  if (!tokens) return std::unexpected(std::string("Whisper failed to convert the provided text into tokens."));
  return std::move(*tokens);
}

std::string inference_error_text(int code) {
  if (code == -1) return "Failed to calculate the spectrogram for some reason.";
  return fmt::format("Generic whisper error. Varies depending on the function. Error code: {}", code);
}

std::optional<std::string> collect_segment_text(const InferenceState& state) {
  std::optional<std::string> collected;
  for (int i = 0, count = state.segment_count(); i < count; ++i) {
    const char* text = state.segment_text(i);
    if (!text || !support::is_valid_utf8(text)) continue;
    collected.emplace(collected.value_or(std::string()));
    collected->append(support::trim_white_space(text)).append(" ");
  }
  return collected;
}

namespace {

void run_warmup(const RecognitionRuntime& runtime, const WarmupJob& job) {
  if (auto guard = job.slot->lock(); guard && **guard) {
    log::info(kTarget, "Warmup: model already loaded, skipping");
    return;
  }
  std::optional<ModelMarker::Use> in_use;
  if (runtime.marker) in_use.emplace(runtime.marker->note(job.model_path));
  auto started = std::chrono::steady_clock::now();
  auto loaded = load_whisper_context(runtime, path_display_text(job.model_path), job.flash_attn, job.cpu_only);
  if (!loaded) {
    log::error(kTarget, "Warmup: model load failed: {}", loaded.error());
    return;
  }
  auto ms = elapsed_ms(started);
  log::info(kTarget, "{}", with_load_time(loaded->backend_description, ms));
  log::info(kTarget, "Warmup: model loaded in {} ms", ms);

  auto guard = job.slot->lock();
  if (!guard) {
    log::error(kTarget, "Warmup: failed to lock whisper context: {}", guard.error().message());
    return;
  }
  // A transcription that loaded meanwhile keeps its model; ours goes when this thread ends.
  if (!**guard) **guard = loaded->model;
  ModelHandle model = **guard;

  DecodeParams params = decode_params(runtime, job.no_timestamps);
  params.quiet = true;
  std::vector<float> silence(support::kMinimumRecognitionSamples, 0.0f);
  started = std::chrono::steady_clock::now();
  auto state = model->create_state();
  if (!state) {
    log::warn(kTarget, "Warmup: failed to create state: {}", kLibraryContextError);
    return;
  }
  if (int code = state->run(params, silence); code != 0)
    log::warn(kTarget, "Warmup: inference failed: {}", inference_error_text(code));
  else
    log::info(kTarget, "Warmup: inference took {} ms", elapsed_ms(started));
}

}  // namespace

void model_warmup_thread(RecognitionRuntime runtime, WarmupJob job) {
  try {
    run_warmup(runtime, job);
  } catch (const std::exception& e) {
    log::error(kTarget, "Warmup: failed: {}", e.what());
  }
  if (job.finished) job.finished();
}

void transcription_thread(RecognitionRuntime runtime, TranscriptionJob job) {
  TranscriptionResult result;
  try {
    result = run_transcription(runtime, job);
  } catch (const std::exception& e) {
    // The slot is poisoned by the unwinding; the dictation still gets its one answer.
    log::error(kTarget, "Transcription failed: {}", e.what());
    result = std::unexpected(fmt::format("Transcription failed: {}", e.what()));
  }
  (void)job.result.send(std::move(result));
}

RecognitionRuntime task_share(const RecognitionRuntime& runtime) {
  RecognitionRuntime share = runtime;
  share.worker.reset();
  share.threads.reset();
  return share;
}

void spawn_model_warmup(RecognitionRuntime runtime, WarmupJob job) {
  std::function<void()> finished = job.finished;
  auto started = runtime.threads->start(
      [share = task_share(runtime), job = std::move(job)]() mutable { model_warmup_thread(std::move(share), std::move(job)); });
  if (!started) {
    log::error(kTarget, "Warmup: could not start thread: {}", started.error());
    if (finished) finished();
  }
}

namespace {

// The error is the thread library's text.
Expected<void, std::string> start_on_worker(const RecognitionRuntime& runtime, std::function<void()> body) {
  if (runtime.worker) return runtime.worker->post(std::move(body));
  return runtime.threads->start(std::move(body));
}

void prepare_from_slot(const RecognitionRuntime& runtime, const PreparationJob& job) {
  if (job.model_changed->load()) return;  // the run reloads first; a state now would be wasted
  ModelHandle model;
  if (auto guard = job.slot->lock()) model = **guard;
  if (!model) return;
  if (!runtime.prepared->prepare(model)) log::debug(kTarget, "Could not make the next inference state ahead");
  if (runtime.busy) runtime.busy->mark();
}

void run_then_finish(std::function<void()> body, std::function<void()> finished) {
  try {
    body();
  } catch (const std::exception& e) {
    log::warn(kTarget, "Preparing the next inference state failed: {}", e.what());
  }
  if (finished) finished();
}

void start_preparation_task(const RecognitionRuntime& runtime, std::function<void()> body,
                            std::function<void()> finished) {
  auto task = [body = std::move(body), finished]() mutable { run_then_finish(std::move(body), std::move(finished)); };
  if (auto started = runtime.worker->post(std::move(task)); !started) {
    log::debug(kTarget, "Could not queue the next inference state: {}", started.error());
    if (finished) finished();
  }
}

}  // namespace

void spawn_state_preparation(RecognitionRuntime runtime, PreparationJob job) {
  if (!runtime.worker || !runtime.prepared) {
    if (job.finished) job.finished();
    return;
  }
  auto finished = std::exchange(job.finished, {});
  start_preparation_task(runtime, [share = task_share(runtime), job = std::move(job)] { prepare_from_slot(share, job); },
                         std::move(finished));
}

void spawn_prepared_state_discard(RecognitionRuntime runtime, std::function<void()> finished) {
  if (!runtime.worker || !runtime.prepared) {
    if (finished) finished();
    return;
  }
  auto prepared = runtime.prepared;
  start_preparation_task(runtime, [prepared] { prepared->discard(); }, std::move(finished));
}

void spawn_transcription(RecognitionRuntime runtime, TranscriptionJob job) {
  ResultSender fallback = job.result;
  std::function<void()> finished = job.finished;
  auto body = [share = task_share(runtime), job = std::move(job)]() mutable {
    auto done = std::exchange(job.finished, {});
    if (auto before = std::exchange(job.before_recognition, {})) before(job.samples);
    // The body's copies of the runtime and the job are gone once it returns.
    transcription_thread(std::move(share), std::move(job));
    if (done) done();
  };
  auto started = start_on_worker(runtime, std::move(body));
  if (!started) {
    log::error(kTarget, "Could not start transcription thread: {}", started.error());
    (void)fallback.send(std::unexpected(fmt::format("Could not start transcription thread: {}", started.error())));
    if (finished) finished();
  }
}

}  // namespace velloran::core::whisper
