#include "core/coordinator_persistence.h"

#include <fstream>

#include "core/ui_callback.h"
#include "managers/audio_files/audio_data.h"
#include "settings/paths.h"
#include "support/json_text.h"
#include "support/log.h"
#include "support/recognition_audio.h"
#include "support/time_format.h"

namespace velloran::core {

namespace {

constexpr std::string_view kTarget = "core::coordinator_persistence";
constexpr int kAttempts = 3;

// Where a job stands; a step that succeeded is not repeated by a later attempt, so a job that
// keeps failing at its history row does not overwrite the whole failsafe ring with itself.
struct JobProgress {
  bool failsafe_done = false;
  std::optional<std::string> audio_path;
};

// One attempt: the history row id, or the text of the step that failed.
std::expected<std::int64_t, std::string> attempt(const PersistenceJob& job, JobProgress& progress) {
  if (job.samples && !(progress.failsafe_done && progress.audio_path)) {
    managers::AudioData audio{*job.samples, job.duration_ms, support::kRecognitionSampleRate};
    if (job.failsafe && !progress.failsafe_done) {
      if (auto saved = job.failsafe->save_recording(audio); !saved)
        return std::unexpected("failsafe save failed: " + saved.error().message());
    }
    progress.failsafe_done = true;
    if (!progress.audio_path) {
      if (job.audio_storage) {
        auto stored = job.audio_storage->save_recording(audio);
        if (!stored) return std::unexpected("audio storage save failed: " + stored.error().message());
        progress.audio_path = stored->string();
      } else {
        progress.audio_path = "";
      }
    }
  }
  if (!job.history) return std::unexpected(std::string("history manager unavailable"));
  const std::string audio_path = progress.audio_path.value_or("");
  auto id = job.history->add({job.text, audio_path, job.duration_ms, job.language, job.window_title,
                              job.process_name, job.browser_url});
  if (!id) return std::unexpected("history save failed: " + id.error().message());
  return *id;
}

void reply(support::OneShot<std::monostate>::Sender& sender) { (void)std::move(sender).send(std::monostate{}); }

void worker_loop(support::Channel<PersistenceMessage>::Receiver receiver, PersistenceEnvironment environment) {
  log::info(kTarget, "Persistence queue worker started");
  for (;;) {
    auto message = receiver.recv();
    if (!message) break;
    if (auto* job = std::get_if<persistence_message::Job>(&*message)) {
      run_persistence_job(job->job, environment);
    } else if (auto* flush = std::get_if<persistence_message::Flush>(&*message)) {
      reply(flush->reply);
    } else if (auto* stop = std::get_if<persistence_message::Shutdown>(&*message)) {
      reply(stop->reply);
      break;
    }
  }
  log::info(kTarget, "Persistence queue worker stopped");
}

std::string nullable_string(const std::optional<std::string>& value) {
  return value ? support::json_string(*value) : "null";
}

}  // namespace

void run_persistence_job(const PersistenceJob& job, const PersistenceEnvironment& environment) {
  std::string last_error;
  JobProgress progress;
  for (int n = 1; n <= kAttempts; ++n) {
    auto id = attempt(job, progress);
    if (id) {
      log::info(kTarget, "Persistence queue: transcription saved to history with ID: {}", *id);
      emit_ui_state("history-updated");
      log::debug(kTarget, "Persistence queue: completed in attempt {} (duration_ms={})", n, job.duration_ms);
      return;
    }
    last_error = std::move(id).error();
    log::warn(kTarget, "Persistence queue attempt {}/{} failed: {}", n, kAttempts, last_error);
    if (n < kAttempts) environment.clock->sleep_for(std::chrono::milliseconds(120 * n));
  }
  log::error(kTarget, "Persistence queue exhausted retries (duration_ms={}): {}", job.duration_ms, last_error);
  write_recovery_record(job, last_error, environment);
}

PersistenceWorker spawn_persistence_worker(PersistenceEnvironment environment) {
  auto [sender, receiver] = support::Channel<PersistenceMessage>::create();
  PersistenceWorker worker;
  worker.thread.emplace(worker_loop, std::move(receiver), std::move(environment));
  worker.sender.emplace(std::move(sender));
  return worker;
}

AppResult<void> enqueue_persistence_job(const std::optional<PersistenceSender>& sender, PersistenceJob job) {
  if (!sender) return std::unexpected(AppError::platform("Persistence queue unavailable: sender missing"));
  if (auto sent = sender->send(persistence_message::Job{std::move(job)}); !sent)
    return std::unexpected(AppError::platform(fmt::format("Failed to enqueue persistence job: {}", sent.error().message())));
  return {};
}

void flush_persistence_queue(const std::optional<PersistenceSender>& sender, std::string_view reason,
                             std::chrono::milliseconds timeout) {
  if (!sender) return;
  auto [reply_tx, reply_rx] = support::OneShot<std::monostate>::create();
  if (!sender->send(persistence_message::Flush{std::move(reply_tx)})) {
    log::warn(kTarget, "Persistence queue flush skipped (worker unavailable), reason={}", reason);
    return;
  }
  if (auto answered = reply_rx.recv_timeout(timeout); answered)
    log::info(kTarget, "Persistence queue flush completed, reason={}", reason);
  else
    log::warn(kTarget, "Persistence queue flush timed out, reason={} error={}", reason,
              support::message(answered.error()));
}

void shutdown_persistence_worker(PersistenceWorker& worker, std::chrono::milliseconds timeout) {
  flush_persistence_queue(worker.sender, "coordinator_shutdown", timeout);
  if (auto sender = std::exchange(worker.sender, std::nullopt)) {
    auto [reply_tx, reply_rx] = support::OneShot<std::monostate>::create();
    if (sender->send(persistence_message::Shutdown{std::move(reply_tx)})) (void)reply_rx.recv_timeout(timeout);
  }
  if (auto thread = std::exchange(worker.thread, std::nullopt); thread && thread->joinable()) thread->join();
}

std::string recovery_record_line(const PersistenceJob& job, std::string_view reason,
                                 std::chrono::system_clock::time_point recorded_at) {
  std::string line = "{";
  line += fmt::format("\"audio_samples_count\":{}", job.samples ? job.samples->size() : 0);
  line += ",\"browser_url\":" + nullable_string(job.browser_url);
  line += fmt::format(",\"duration_ms\":{}", job.duration_ms);
  line += ",\"language\":" + support::json_string(job.language);
  line += ",\"process_name\":" + nullable_string(job.process_name);
  line += ",\"reason\":" + support::json_string(reason);
  line += ",\"recorded_at_utc\":" +
          support::json_string(support::format_rfc3339(recorded_at, support::Rfc3339Offset::NumericUtc));
  line += ",\"text\":" + support::json_string(job.text);
  line += ",\"window_title\":" + nullable_string(job.window_title);
  line += "}";
  return line;
}

void write_recovery_record(const PersistenceJob& job, std::string_view reason,
                           const PersistenceEnvironment& environment) {
  auto folder = environment.data_dir();
  if (!folder) {
    log::error(kTarget, "Persistence queue recovery: failed to resolve app data dir: {}", folder.error().message());
    return;
  }
  const auto path = *folder / kRecoveryJournalFileName;
  const std::string line = recovery_record_line(job, reason, environment.clock->system_now()) + "\n";
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) {
    log::error(kTarget, "Persistence queue recovery: failed opening {}: {}", path.string(),
               std::error_code(errno, std::generic_category()).message());
    return;
  }
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
  if (!out) {
    log::error(kTarget, "Persistence queue recovery: failed writing {}: {}", path.string(),
               std::error_code(errno, std::generic_category()).message());
    return;
  }
  log::warn(kTarget, "Persistence queue recovery record saved to {}", path.string());
}

}  // namespace velloran::core
