#include "core/coordinator/coordinator_persistence.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>

#include "core/coordinator/persistence_targets.h"
#include "core/ui_callback.h"
#include "log_capture.h"
#include "managers/audio_files/audio_data.h"
#include "manual_clock.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "process_slots.h"
#include "support/log.h"
#include "temp_dir.h"
#include "tmpfs_mount.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::core;
using namespace velloran::core::coordinator;
using namespace std::chrono_literals;

namespace {

// A step that fails its first `failures` calls and counts every call.
struct Script {
  int failures = 0;
  std::atomic<int> calls{0};
  bool fail_now() { return calls++ < failures; }
};

struct FakeFailsafe : FailsafeSink {
  Script script;
  std::vector<std::uint64_t> durations;
  AppResult<void> save_recording(const managers::audio_files::AudioData& audio) override {
    EXPECT_EQ(audio.sample_rate, 16000u);
    durations.push_back(audio.duration_ms);
    if (script.fail_now()) return std::unexpected(AppError::make(AppError::Kind::FileSystem, "ring full"));
    return {};
  }
};

struct FakeStore : RecordingStore {
  Script script;
  std::vector<std::uint64_t> durations;
  AppResult<std::filesystem::path> save_recording(const managers::audio_files::AudioData& audio) override {
    durations.push_back(audio.duration_ms);
    if (script.fail_now()) return std::unexpected(AppError::make(AppError::Kind::FileSystem, "disk"));
    return std::filesystem::path("/audio/2026-03-01/rec.opus");
  }
};

struct FakeHistory : HistorySink {
  Script script;
  std::mutex mutex;
  std::vector<std::string> paths;
  std::vector<std::uint64_t> durations;
  std::promise<void>* hold = nullptr;  // blocks the first add until released
  AppResult<std::int64_t> add(const HistoryEntry& entry) override {
    if (hold) std::exchange(hold, nullptr)->get_future().wait();
    if (script.fail_now()) return std::unexpected(AppError::make(AppError::Kind::Database, "locked"));
    std::lock_guard lock(mutex);
    paths.push_back(entry.audio_file_path);
    durations.push_back(entry.duration_ms);
    return static_cast<std::int64_t>(paths.size());
  }
};

class PersistenceTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  fixtures::ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1741064767)) + 123ms};
  PersistenceEnvironment env{[this]() -> AppResult<std::filesystem::path> { return dir.path(); }, &clock, 5000ms};
  std::shared_ptr<FakeFailsafe> failsafe = std::make_shared<FakeFailsafe>();
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
  std::vector<std::string> states;
  std::mutex states_mutex;

  void SetUp() override {
    fixtures::empty_ui_callbacks();
    set_ui_state_callback([this](UiState s) {
      std::lock_guard lock(states_mutex);
      states.emplace_back(ui_state_name(s));
    });
  }
  void TearDown() override { fixtures::empty_ui_callbacks(); }

  PersistenceJob job(bool with_samples = true) {
    PersistenceJob j;
    j.text = "hello";
    if (with_samples) j.samples = std::vector<float>(1600, 0.1f);  // 100 ms
    j.language = "en";
    j.failsafe = failsafe;
    j.audio_storage = store;
    j.history = history;
    return j;
  }

  std::vector<std::string> journal() {
    std::ifstream in(dir.path() / kRecoveryJournalFileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace

TEST_F(PersistenceTest, JobWithoutSamplesWritesOnlyTheRow) {
  run_persistence_job(job(false), env);
  EXPECT_EQ(failsafe->script.calls, 0);
  EXPECT_EQ(store->script.calls, 0);
  EXPECT_EQ(history->paths, std::vector<std::string>{""});
  EXPECT_EQ(states, std::vector<std::string>{"history-updated"});
}

// The duration is the recording's own, the same in the ring, the saved file, the row and the journal.
TEST_F(PersistenceTest, EveryPlaceGetsTheDurationOfTheRecording) {
  run_persistence_job(job(), env);
  run_persistence_job(job(false), env);
  EXPECT_EQ(failsafe->durations, std::vector<std::uint64_t>{100});
  EXPECT_EQ(store->durations, std::vector<std::uint64_t>{100});
  EXPECT_EQ(history->durations, (std::vector<std::uint64_t>{100, 0}));
  write_recovery_record(job(), "r", env);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_NE(journal()[0].find("\"duration_ms\":100,"), std::string::npos) << journal()[0];
}

TEST_F(PersistenceTest, SamplesWithoutStoresGoStraightToTheRow) {
  auto j = job();
  j.failsafe.reset();
  j.audio_storage.reset();
  run_persistence_job(j, env);
  EXPECT_EQ(history->paths, std::vector<std::string>{""});
}

TEST_F(PersistenceTest, RetriesRepeatOnlyTheStepThatFailed) {
  history->script.failures = 2;
  fixtures::ScopedLogCapture capture;
  auto started = clock.steady_now();
  run_persistence_job(job(), env);
  EXPECT_EQ(clock.steady_now() - started, 360ms);  // 120 ms, then 240 ms
  EXPECT_EQ(failsafe->script.calls, 1);
  EXPECT_EQ(store->script.calls, 1);
  EXPECT_EQ(history->paths, std::vector<std::string>{"/audio/2026-03-01/rec.opus"});
  EXPECT_EQ(capture->messages(log::Level::Warn, "core::coordinator_persistence"),
            (std::vector<std::string>{"Persistence queue attempt 1/3 failed: history save failed: Database error: locked",
                                      "Persistence queue attempt 2/3 failed: history save failed: Database error: locked"}));
  EXPECT_EQ(states, std::vector<std::string>{"history-updated"});
  EXPECT_TRUE(journal().empty());
}

TEST_F(PersistenceTest, ExhaustedJobsAreJournalledWithTheLastReason) {
  struct Case {
    int failsafe_failures, store_failures, history_failures;
    bool history_present;
    std::string reason;
    int store_calls;
  };
  const Case cases[] = {
      {0, 0, 3, true, "history save failed: Database error: locked", 1},
      {0, 0, 0, false, "history manager unavailable", 1},
  };
  for (const auto& c : cases) {
    failsafe = std::make_shared<FakeFailsafe>();
    store = std::make_shared<FakeStore>();
    history = std::make_shared<FakeHistory>();
    failsafe->script.failures = c.failsafe_failures;
    store->script.failures = c.store_failures;
    history->script.failures = c.history_failures;
    auto j = job();
    if (!c.history_present) j.history.reset();
    std::filesystem::remove(dir.path() / kRecoveryJournalFileName);
    states.clear();
    run_persistence_job(j, env);
    auto lines = journal();
    ASSERT_EQ(lines.size(), 1u) << c.reason;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["reason"], c.reason);
    EXPECT_EQ(store->script.calls, c.store_calls) << c.reason;
    EXPECT_TRUE(states.empty());
  }
}

// A passing failure of the store still gets the recording kept: the row goes without it only
// after the last attempt.
TEST_F(PersistenceTest, TheRecordingHasEveryAttemptBeforeTheRowGoesWithoutIt) {
  const std::pair<int, std::string> cases[] = {{2, "/audio/2026-03-01/rec.opus"}, {3, ""}};
  for (const auto& [failures, path] : cases) {
    store = std::make_shared<FakeStore>();
    history = std::make_shared<FakeHistory>();
    store->script.failures = failures;
    run_persistence_job(job(), env);
    EXPECT_EQ(store->script.calls, 3);
    EXPECT_EQ(history->paths, std::vector<std::string>{path});
  }
  EXPECT_TRUE(journal().empty());
}

// The recording cannot be stored (a read-only audio folder, a full disk), on the real store and
// the real history: once its attempts are spent, the row is kept without it, with an empty audio
// path as a row without a recording has, and the user hears why.
TEST_F(PersistenceTest, ARecordingThatCannotBeStoredLeavesTheRowWithoutIt) {
  if (!fixtures::TmpfsMount::possible()) GTEST_SKIP() << "mounting a small audio folder needs root";
  struct Case {
    const char* name;
    fixtures::TmpfsMount::Access access;
    std::string_view reason;
  };
  const Case cases[] = {
      {"read-only", fixtures::TmpfsMount::Access::ReadOnly, "Read-only file system (os error 30)"},
      {"full", fixtures::TmpfsMount::Access::ReadWrite, "No space left on device (os error 28)"},
  };
  auto toasts = std::make_shared<os::sim::SimToastNotifier>();
  notifications::set_toast_notifier(toasts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto audio = dir.path() / c.name / "audio";
    std::filesystem::create_directories(audio);
    auto mounted = fixtures::TmpfsMount::mount(audio, 64 * 1024, c.access);
    ASSERT_TRUE(mounted) << mounted.error();
    if (c.access == fixtures::TmpfsMount::Access::ReadWrite) {
      ASSERT_TRUE(fixtures::fill_file_system(audio / "filler"));
    }
    auto store = managers::AudioStorageManager::create(audio, clock);
    ASSERT_TRUE(store) << store.error().message();
    auto rows = managers::history::HistoryManager::create(dir.path() / c.name / "history.db", clock);
    ASSERT_TRUE(rows) << rows.error().message();
    auto j = job();
    j.samples = std::vector<float>(16000, 0.1f);  // 1 s: more than the full disk has room for
    j.failsafe.reset();
    j.audio_storage = recording_target(std::make_shared<managers::AudioStorageManager>(std::move(*store)));
    j.history = history_target(*rows);
    states.clear();
    const auto toasts_before = toasts->shown().size();

    run_persistence_job(j, env);
    auto listed = rows->get_recent(10, 0);
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().text, "hello");
    EXPECT_EQ(listed->front().audio_file_path, "");
    EXPECT_EQ(listed->front().duration_ms, 1000u);
    EXPECT_EQ(states, std::vector<std::string>{"history-updated"});
    EXPECT_TRUE(journal().empty());
    const auto shown = toasts->shown();
    ASSERT_EQ(shown.size(), toasts_before + 1);
    EXPECT_NE(shown.back().message.find(c.reason), std::string::npos) << shown.back().message;
    EXPECT_NE(shown.back().message.find("history"), std::string::npos) << shown.back().message;
  }
  notifications::set_toast_notifier(nullptr);
}

// The ring is a spare copy: a folder that cannot take it still lets the recording and the row be kept.
TEST_F(PersistenceTest, AFailingRingCostsNeitherTheRecordingNorTheRow) {
  failsafe->script.failures = 3;
  fixtures::ScopedLogCapture capture;
  run_persistence_job(job(), env);
  EXPECT_EQ(store->script.calls, 1);
  EXPECT_EQ(history->paths, std::vector<std::string>{"/audio/2026-03-01/rec.opus"});
  EXPECT_EQ(states, std::vector<std::string>{"history-updated"});
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(capture->contains(log::Level::Warn,
                                "Persistence queue: failsafe save failed: File system error: ring full"));
}

// A line the disk cannot take whole is taken back: no empty journal, no half line after the others.
TEST_F(PersistenceTest, AFullDiskLeavesTheJournalAsItWas) {
  struct Case {
    const char* name;
    std::string before;  // empty: no journal yet
  };
  const Case cases[] = {{"no journal yet", ""}, {"earlier lines", "{\"text\":\"earlier\"}\n"}};
  const auto path = dir.path() / kRecoveryJournalFileName;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (!c.before.empty()) std::ofstream(path, std::ios::binary) << c.before;
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = c.before.size() + 10;  // room for a few bytes of the line only
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    write_recovery_record(job(), "history save failed: disk full", env);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, old_handler);

    if (c.before.empty()) {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(fixtures::file_text(path), c.before);
    }
  }
}

// The data folder removed while the program runs is made again for the journal.
TEST_F(PersistenceTest, ARemovedDataFolderIsMadeAgainForTheJournal) {
  std::filesystem::remove_all(dir.path());
  write_recovery_record(job(), "history manager unavailable", env);
  ASSERT_EQ(journal().size(), 1u);
}

TEST(RecoveryRecord, OneCompactLineInKeyOrder) {
  PersistenceJob j;
  j.text = "say \"hi\"\nnext\\line";
  j.samples = std::vector<float>(40000);  // 2.5 s
  j.language = "auto";
  j.window_title = "Doc — Editor";
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1741064767)) + 123ms;
  EXPECT_EQ(recovery_record_line(j, "enqueue failed: x", at),
            R"({"audio_samples_count":40000,"browser_url":null,"duration_ms":2500,"language":"auto",)"
            R"("process_name":null,"reason":"enqueue failed: x","recorded_at_utc":"2025-03-04T05:06:07.123+00:00",)"
            R"("text":"say \"hi\"\nnext\\line","window_title":"Doc — Editor"})");
  j.samples.reset();
  EXPECT_NE(recovery_record_line(j, "r", at).find("\"audio_samples_count\":0,"), std::string::npos);
}

TEST_F(PersistenceTest, UnresolvableDataFolderWritesNothing) {
  env.data_dir = [] () -> AppResult<std::filesystem::path> { return std::unexpected(AppError::make(AppError::Kind::SettingsError, "no")); };
  fixtures::ScopedLogCapture capture;
  write_recovery_record(job(), "r", env);
  EXPECT_EQ(capture->messages(log::Level::Error, "core::coordinator_persistence"),
            std::vector<std::string>{"Persistence queue recovery: failed to resolve app data dir: Settings error: no"});
  EXPECT_TRUE(journal().empty());
}

TEST_F(PersistenceTest, WorkerDrainsEverythingBeforeShutdownCompletes) {
  auto worker = spawn_persistence_worker(env);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(enqueue_persistence_job(worker.sender, job(false)));
  shutdown_persistence_worker(worker);
  EXPECT_EQ(history->paths.size(), 5u);
  EXPECT_FALSE(worker.sender);
  EXPECT_FALSE(worker.thread);
  shutdown_persistence_worker(worker);  // a second one does nothing
  auto refused = enqueue_persistence_job(worker.sender, job());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Platform error: Persistence queue unavailable: sender missing");
}

TEST_F(PersistenceTest, FlushWaitsForQueuedJobsAndTimesOutWhenBusy) {
  std::promise<void> release;
  history->hold = &release;
  auto worker = spawn_persistence_worker(env);
  ASSERT_TRUE(enqueue_persistence_job(worker.sender, job(false)));
  {
    fixtures::ScopedLogCapture capture;
    flush_persistence_queue(worker.sender, "event_bus_disconnected", 20ms);
    EXPECT_EQ(capture->messages(log::Level::Warn, "core::coordinator_persistence"),
              std::vector<std::string>{
                  "Persistence queue flush timed out, reason=event_bus_disconnected error=timed out waiting on channel"});
  }
  release.set_value();
  {
    fixtures::ScopedLogCapture capture;
    flush_persistence_queue(worker.sender, "check");
    EXPECT_TRUE(capture->contains(log::Level::Info, "Persistence queue flush completed, reason=check"));
  }
  EXPECT_EQ(history->paths.size(), 1u);
  shutdown_persistence_worker(worker);
}

TEST_F(PersistenceTest, FlushWithoutWorker) {
  fixtures::ScopedLogCapture capture;
  flush_persistence_queue(std::nullopt, "none");
  EXPECT_TRUE(capture->records().empty());

  auto [sender, receiver] = support::Channel<PersistenceMessage>::create();
  { auto gone = std::move(receiver); }
  flush_persistence_queue(sender, "gone");
  EXPECT_TRUE(capture->contains(log::Level::Warn, "Persistence queue flush skipped (worker unavailable), reason=gone"));
  auto refused = enqueue_persistence_job(sender, job());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Platform error: Failed to enqueue persistence job: sending on a closed channel");
}
