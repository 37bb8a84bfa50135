#include "core/coordinator/coordinator_persistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/ui_callback.h"
#include "managers/audio_files/audio_data.h"
#include "notifications.h"
#include "settings/paths.h"
#include "support/file_descriptor.h"
#include "support/json_text.h"
#include "support/log.h"
#include "support/recognition_audio.h"
#include "support/time_format.h"
#include "support/whole_file.h"

namespace velloran::core::coordinator {

namespace {

constexpr std::string_view kTarget = "core::coordinator_persistence";
constexpr int kAttempts = 3;

// Where a job stands; a step that succeeded is not repeated by a later attempt, so a job that
// keeps failing at its history row does not overwrite the whole failsafe ring with itself.
struct JobProgress {
  bool failsafe_done = false;
  std::optional<std::string> audio_path;
  // Why the recording could not be stored, once its attempts were spent.
  std::optional<std::string> audio_lost;
};

// One attempt: the history row id, or the text of the step that failed. The last one keeps the
// row without a recording that could still not be stored: the text is the user's.
Expected<std::int64_t, std::string> attempt(const PersistenceJob& job, JobProgress& progress, bool last) {
  if (job.samples) {
    const managers::audio_files::AudioData& audio = job.samples.audio();
    // The ring is a spare copy: its failure must not cost the dictation its recording and row.
    if (job.failsafe && !progress.failsafe_done) {
      if (auto saved = job.failsafe->save_recording(audio); saved)
        progress.failsafe_done = true;
      else
        log::warn(kTarget, "Persistence queue: failsafe save failed: {}", saved.error().message());
    }
    if (!progress.audio_path) {
      if (job.audio_storage) {
        auto stored = job.audio_storage->save_recording(audio);
        if (stored) {
          progress.audio_path = stored->string();
        } else if (!last) {
          return std::unexpected("audio storage save failed: " + stored.error().message());
        } else {
          log::warn(kTarget, "Persistence queue: audio storage save failed: {}; saving the history row without its recording",
                    stored.error().message());
          progress.audio_lost = stored.error().message();
          progress.audio_path = "";
        }
      } else {
        progress.audio_path = "";
      }
    }
  }
  if (!job.history) return std::unexpected(std::string("history manager unavailable"));
  const std::string audio_path = progress.audio_path.value_or("");
  auto id = job.history->add({job.text, audio_path, job.samples.duration_ms(), job.language, job.window_title,
                              job.process_name, job.browser_url});
  if (!id) return std::unexpected("history save failed: " + id.error().message());
  return *id;
}

void reply(support::OneShot<std::monostate>::Sender& sender) { (void)std::move(sender).send(std::monostate{}); }

// A job whose step throws must not end the worker, and with it the program: what the job
// carries goes to the journal and the next job runs.
void run_guarded(const PersistenceJob& job, const PersistenceEnvironment& environment) {
  std::string failure;
  try {
    run_persistence_job(job, environment);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  log::error(kTarget, "Persistence queue job failed with an exception: {}", failure);
  write_recovery_record(job, "persistence job failed: " + failure, environment);
}

void worker_loop(support::Channel<PersistenceMessage>::Receiver receiver, PersistenceEnvironment environment) {
  log::info(kTarget, "Persistence queue worker started");
  for (;;) {
    auto message = receiver.recv();
    if (!message) break;
    if (auto* job = std::get_if<coordinator::persistence_message::Job>(&*message)) {
      run_guarded(job->job, environment);
    } else if (auto* recording = std::get_if<coordinator::persistence_message::Recording>(&*message)) {
      if (auto saved = recording->failsafe->save_recording(recording->samples.audio()); !saved)
        log::warn(kTarget, "Persistence queue: failsafe save failed: {}", saved.error().message());
    } else if (auto* flush = std::get_if<coordinator::persistence_message::Flush>(&*message)) {
      reply(flush->reply);
    } else if (auto* stop = std::get_if<coordinator::persistence_message::Shutdown>(&*message)) {
      reply(stop->reply);
      break;
    }
  }
  log::info(kTarget, "Persistence queue worker stopped");
}

// The row is kept; the recording of it is not, and nothing else would tell the user so.
void tell_recording_lost(std::string_view reason) {
  notifications::show_notification_or_log(
      "Error", fmt::format("The recording of the dictation could not be stored: {}. Its text was saved in the history.",
                           reason));
}

std::string nullable_string(const std::optional<std::string>& value) {
  return value ? support::json_string(*value) : "null";
}

}  // namespace

void run_persistence_job(const PersistenceJob& job, const PersistenceEnvironment& environment) {
  std::string last_error;
  JobProgress progress;
  for (int n = 1; n <= kAttempts; ++n) {
    auto id = attempt(job, progress, n == kAttempts);
    if (id) {
      log::info(kTarget, "Persistence queue: transcription saved to history with ID: {}", *id);
      emit_ui_state(UiState::HistoryUpdated);
      if (progress.audio_lost) tell_recording_lost(*progress.audio_lost);
      log::debug(kTarget, "Persistence queue: completed in attempt {} (duration_ms={})", n, job.samples.duration_ms());
      return;
    }
    last_error = std::move(id).error();
    log::warn(kTarget, "Persistence queue attempt {}/{} failed: {}", n, kAttempts, last_error);
    if (n < kAttempts) environment.clock->sleep_for(std::chrono::milliseconds(120 * n));
  }
  log::error(kTarget, "Persistence queue exhausted retries (duration_ms={}): {}", job.samples.duration_ms(), last_error);
  write_recovery_record(job, last_error, environment);
}

PersistenceWorker spawn_persistence_worker(PersistenceEnvironment environment) {
  auto [sender, receiver] = support::Channel<PersistenceMessage>::create();
  PersistenceWorker worker;
  worker.thread.emplace(worker_loop, std::move(receiver), std::move(environment));
  worker.sender.emplace(std::move(sender));
  return worker;
}

namespace {

AppResult<void> enqueue(const std::optional<PersistenceSender>& sender, PersistenceMessage message) {
  if (!sender) return std::unexpected(AppError::platform("Persistence queue unavailable: sender missing"));
  if (auto sent = sender->send(std::move(message)); !sent)
    return std::unexpected(AppError::platform(fmt::format("Failed to enqueue persistence job: {}", sent.error().message())));
  return {};
}

}  // namespace

AppResult<void> enqueue_persistence_job(const std::optional<PersistenceSender>& sender, PersistenceJob job) {
  return enqueue(sender, coordinator::persistence_message::Job{std::move(job)});
}

AppResult<void> enqueue_recording(const std::optional<PersistenceSender>& sender, std::shared_ptr<FailsafeSink> failsafe,
                                  JobSamples samples) {
  return enqueue(sender, coordinator::persistence_message::Recording{std::move(failsafe), std::move(samples)});
}

void flush_persistence_queue(const std::optional<PersistenceSender>& sender, std::string_view reason,
                             std::chrono::milliseconds timeout) {
  if (!sender) return;
  auto [reply_tx, reply_rx] = support::OneShot<std::monostate>::create();
  if (!sender->send(coordinator::persistence_message::Flush{std::move(reply_tx)})) {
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
    if (sender->send(coordinator::persistence_message::Shutdown{std::move(reply_tx)})) (void)reply_rx.recv_timeout(timeout);
  }
  if (auto thread = std::exchange(worker.thread, std::nullopt); thread && thread->joinable()) thread->join();
}

std::string recovery_record_line(const PersistenceJob& job, std::string_view reason,
                                 std::chrono::system_clock::time_point recorded_at) {
  std::string line = "{";
  line += fmt::format("\"audio_samples_count\":{}", job.samples.size());
  line += ",\"browser_url\":" + nullable_string(job.browser_url);
  line += fmt::format(",\"duration_ms\":{}", job.samples.duration_ms());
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

namespace {

// Neither the history nor the journal has the dictation: only the user can still save the text.
void tell_dictation_lost(std::string_view reason) {
  notifications::show_notification_or_log("Error", fmt::format("The dictation could not be saved: {}", reason));
}

struct AppendFailure {
  bool opening;
  std::error_code error;
};

// Close-on-exec like every descriptor the program holds. A line that cannot be written whole is
// taken back, so the journal never ends in half a line and a full disk leaves no empty journal.
Expected<void, AppendFailure> append_line(const std::filesystem::path& path, std::string_view line) {
  auto failed = [](bool opening, int error) {
    return std::unexpected(AppendFailure{opening, {error, std::generic_category()}});
  };
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  bool created = false;
  support::FileDescriptor fd(::open(path.c_str(), kFlags));
  if (!fd.valid() && errno == ENOENT) {
    fd = support::FileDescriptor(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
    created = fd.valid();
  }
  if (!fd.valid()) return failed(true, errno);
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) return failed(true, errno);
  auto take_back = [&](int error) {
    if (created)
      ::unlink(path.c_str());
    else
      (void)::ftruncate(fd.get(), before.st_size);
    return failed(false, error);
  };
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(fd.get(), line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return take_back(errno);
    written += static_cast<std::size_t>(n);
  }
  if (fd.close() != 0) return failed(false, errno);
  return {};
}

}  // namespace

void write_recovery_record(const PersistenceJob& job, std::string_view reason,
                           const PersistenceEnvironment& environment) {
  auto folder = environment.data_dir();
  if (!folder) {
    log::error(kTarget, "Persistence queue recovery: failed to resolve app data dir: {}", folder.error().message());
    tell_dictation_lost(reason);
    return;
  }
  const auto path = *folder / kRecoveryJournalFileName;
  // The data folder may have been removed while the program runs.
  if (auto made = support::ensure_folder(*folder); !made)
    log::error(kTarget, "Persistence queue recovery: failed to create {}: {}", folder->string(), made.error());
  const std::string line = recovery_record_line(job, reason, environment.clock->system_now()) + "\n";
  if (auto appended = append_line(path, line); !appended) {
    log::error(kTarget, "Persistence queue recovery: failed {} {}: {}", appended.error().opening ? "opening" : "writing",
               path.string(), appended.error().error.message());
    tell_dictation_lost(reason);
    return;
  }
  log::warn(kTarget, "Persistence queue recovery record saved to {}", path.string());
}

}  // namespace velloran::core::coordinator
