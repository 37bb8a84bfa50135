#pragma once
// The persistence worker: one thread that makes each finished dictation durable, in queue
// order, with retries and a recovery journal for what still fails.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <variant>

#include "core/coordinator/persistence_job.h"
#include "errors.h"
#include "support/channel.h"
#include "support/clock.h"

namespace velloran::core::coordinator {

namespace persistence_message {
struct Job {
  PersistenceJob job;
};
// A recording kept in the failsafe ring alone: its recognition gave no text.
struct Recording {
  std::shared_ptr<FailsafeSink> failsafe;
  JobSamples samples;
};
struct Flush {
  support::OneShot<std::monostate>::Sender reply;
};
struct Shutdown {
  support::OneShot<std::monostate>::Sender reply;
};
}  // namespace persistence_message

using PersistenceMessage = std::variant<coordinator::persistence_message::Job, coordinator::persistence_message::Recording,
                                        coordinator::persistence_message::Flush, coordinator::persistence_message::Shutdown>;
using PersistenceSender = support::Channel<PersistenceMessage>::Sender;

inline constexpr std::string_view kRecoveryJournalFileName = "persistence_recovery.jsonl";

// What the worker needs from the rest of the system; the data folder and the clock are required.
struct PersistenceEnvironment {
  std::function<AppResult<std::filesystem::path>()> data_dir;
  support::Clock* clock = nullptr;
  std::chrono::milliseconds reply_timeout{5000};
};

struct PersistenceWorker {
  std::optional<PersistenceSender> sender;
  std::optional<std::thread> thread;
};

PersistenceWorker spawn_persistence_worker(PersistenceEnvironment environment);

AppResult<void> enqueue_persistence_job(const std::optional<PersistenceSender>& sender, PersistenceJob job);
AppResult<void> enqueue_recording(const std::optional<PersistenceSender>& sender, std::shared_ptr<FailsafeSink> failsafe,
                                  JobSamples samples);
void flush_persistence_queue(const std::optional<PersistenceSender>& sender, std::string_view reason,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Flushes, asks the worker to stop, closes the queue and joins; both slots end empty.
void shutdown_persistence_worker(PersistenceWorker& worker,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The journal line for a job, without the line feed.
std::string recovery_record_line(const PersistenceJob& job, std::string_view reason,
                                 std::chrono::system_clock::time_point recorded_at);
void write_recovery_record(const PersistenceJob& job, std::string_view reason,
                           const PersistenceEnvironment& environment);

// Runs one job to its end: persisted, or journalled after three attempts.
void run_persistence_job(const PersistenceJob& job, const PersistenceEnvironment& environment);

}  // namespace velloran::core::coordinator
