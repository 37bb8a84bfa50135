// A child process persists a stream of dictations and is killed at random points; whatever
// the worker had finished must be intact when the data folder is opened again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/coordinator/coordinator_persistence.h"
#include "core/coordinator/persistence_targets.h"
#include "history_test_db.h"
#include "temp_dir.h"
#include "failsafe_recording.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::core;
using namespace velloran::core::coordinator;
using namespace std::chrono_literals;

namespace {

float job_level(int n) { return static_cast<float>(n % 500 + 1) / 1000.0f; }

// Reports each finished step to the parent through a pipe, after the step has returned.

struct ReportingFailsafe : FailsafeSink {
  std::shared_ptr<FailsafeSink> inner;
  int fd;
  AppResult<void> save_recording(const managers::audio_files::AudioData& audio) override {
    auto r = inner->save_recording(audio);
    if (r) dprintf(fd, "F %d\n", static_cast<int>(std::lround(audio.samples[0] * 1000.0f)));
    return r;
  }
};

struct ReportingHistory : HistorySink {
  std::shared_ptr<HistorySink> inner;
  int fd;
  AppResult<std::int64_t> add(const HistoryEntry& e) override {
    auto r = inner->add(e);
    if (r) dprintf(fd, "H %s\n", e.text.c_str());
    return r;
  }
};

[[noreturn]] void child(const std::filesystem::path& root, int fd, int first_job) {
  auto history = managers::history::HistoryManager::create(root / "history.db", support::SystemClock::instance()).value();
  auto ring = managers::FailsafeManager::create(root / "failsafe", 3, support::SystemClock::instance()).value();
  auto store = std::make_shared<managers::AudioStorageManager>(managers::AudioStorageManager::create(root / "audio", support::SystemClock::instance()).value());
  auto failsafe = std::make_shared<ReportingFailsafe>();
  failsafe->inner = failsafe_target(ring);
  failsafe->fd = fd;
  auto rows = std::make_shared<ReportingHistory>();
  rows->inner = history_target(history);
  rows->fd = fd;

  PersistenceEnvironment env;
  env.data_dir = [root]() -> AppResult<std::filesystem::path> { return root; };
  env.clock = &support::SystemClock::instance();
  auto worker = spawn_persistence_worker(env);
  dprintf(fd, "R 0\n");  // ready: the kill clock starts now
  for (int n = first_job;; ++n) {
    PersistenceJob job;
    job.text = std::to_string(n);
    job.samples = std::vector<float>(16000, job_level(n));  // 1 s
    job.language = "en";
    job.failsafe = failsafe;
    job.audio_storage = recording_target(store);
    job.history = rows;
    if (!enqueue_persistence_job(worker.sender, std::move(job))) _exit(3);
    std::this_thread::sleep_for(2ms);
  }
}

bool complete_audio(const std::filesystem::path& audio) {
  const std::string bytes = fixtures::file_text(audio);
  if (audio.extension() == ".wav") {
    if (bytes.size() < 44) return false;
    std::uint32_t data_size;
    std::memcpy(&data_size, bytes.data() + 40, 4);
    return bytes.size() == 44 + static_cast<std::size_t>(data_size);
  }
  auto last_page = bytes.rfind("OggS");
  return last_page != std::string::npos && last_page + 5 < bytes.size() && (bytes[last_page + 5] & 0x04);
}

}  // namespace

TEST(Durability, KilledWorkerLeavesConsistentData) {
  fixtures::TempDir dir;
  std::mt19937 rng(20261215);
  std::set<std::string> committed;
  int next_job = 0;
  for (int round = 0; round < 6; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      child(dir.path(), fds[1], next_job);
    }
    close(fds[1]);
    std::string reports;
    char buf[4096];
    while (reports.find("R 0\n") == std::string::npos) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "child ended before it was ready";
      reports.append(buf, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 1200)(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << status;

    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reports.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);

    // The job whose failsafe step finished last but whose row did not.
    int in_progress = -1;  // none
    int highest = next_job;
    std::istringstream lines(reports);
    for (std::string kind, value; lines >> kind >> value;) {
      if (kind == "R") continue;
      if (kind == "H") {
        committed.insert(value);
        highest = std::max(highest, std::stoi(value) + 1);
        in_progress = -1;
      } else {
        in_progress = std::stoi(value);
      }
    }

    {
      auto raw = velloran::testing::open_raw(dir.path() / "history.db");
      auto check = raw.prepare("PRAGMA integrity_check").value();
      ASSERT_TRUE(check.step().value());
      EXPECT_EQ(check.column_text(0), "ok");
      // The full-text index agrees with the rows it indexes; a mismatch fails the statement.
      auto fts = raw.execute_batch("INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
      EXPECT_TRUE(fts) << fts.error().message();
    }  // no read transaction left open while the manager opens its own connection
    auto history = managers::history::HistoryManager::create(dir.path() / "history.db", support::SystemClock::instance());
    ASSERT_TRUE(history) << history.error().message();
    std::set<std::string> stored;
    auto rows = history->get_recent(SIZE_MAX, 0).value();
    for (const auto& row : rows) {
      stored.insert(row.text);
      EXPECT_TRUE(std::filesystem::exists(row.audio_file_path)) << row.audio_file_path;
    }
    for (const auto& text : committed) EXPECT_TRUE(stored.count(text)) << "row lost: " << text;

    if (in_progress >= 0) {
      bool found = false;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "failsafe")) {
        auto audio = fixtures::load_recording(entry.path());
        if (audio && !audio->samples.empty() && std::lround(audio->samples[0] * 1000.0f) == in_progress) found = true;
      }
      EXPECT_TRUE(found) << "job in progress missing from the failsafe ring: " << in_progress;
    }

    std::error_code no_audio_yet;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "audio", no_audio_yet)) {
      if (entry.path().extension() != ".json") continue;
      auto opus = std::filesystem::path(entry.path()).replace_extension(".opus");
      auto wav = std::filesystem::path(entry.path()).replace_extension(".wav");
      auto audio = std::filesystem::exists(opus) ? opus : wav;
      EXPECT_TRUE(complete_audio(audio)) << "metadata points to a broken file: " << audio;
    }
    next_job = highest + 1000;  // job texts of the next round never collide
  }
  EXPECT_FALSE(committed.empty());
}
