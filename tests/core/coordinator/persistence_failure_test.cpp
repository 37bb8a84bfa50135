// A persistence step that throws ends neither the worker nor the program.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "core/coordinator/coordinator_persistence.h"
#include "core/ui_callback.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "process_slots.h"
#include "support/log.h"
#include "temp_dir.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;

// Throws for the text "boom" and stores every other one.
struct ThrowingHistory final : core::coordinator::HistorySink {
  std::vector<std::string> stored;
  AppResult<std::int64_t> add(const core::coordinator::HistoryEntry& entry) override {
    if (entry.text == "boom") throw std::runtime_error("database handle vanished");
    stored.push_back(entry.text);
    return static_cast<std::int64_t>(stored.size());
  }
};

TEST(PersistenceFailure, AThrowingStepIsJournalledAndTheNextJobStillRuns) {
  fixtures::TempDir dir("persistence_failure");
  fixtures::empty_ui_callbacks();
  fixtures::ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1741064767))};
  core::coordinator::PersistenceEnvironment env;
  env.clock = &clock;
  env.data_dir = [&]() -> AppResult<std::filesystem::path> { return dir.path(); };
  auto history = std::make_shared<ThrowingHistory>();
  fixtures::ScopedLogCapture capture(log::Level::Error);

  auto worker = core::coordinator::spawn_persistence_worker(env);
  for (const char* text : {"boom", "fine"}) {
    core::coordinator::PersistenceJob job;
    job.text = text;
    job.samples = std::vector<float>(160, 0.1f);
    job.language = "en";
    job.history = history;
    ASSERT_TRUE(core::coordinator::enqueue_persistence_job(worker.sender, std::move(job)));
  }
  core::coordinator::shutdown_persistence_worker(worker);

  EXPECT_EQ(history->stored, std::vector<std::string>{"fine"});
  EXPECT_TRUE(capture->contains(log::Level::Error,
                                "Persistence queue job failed with an exception: database handle vanished"));
  std::ifstream journal(dir.path() / core::coordinator::kRecoveryJournalFileName);
  std::string line;
  ASSERT_TRUE(std::getline(journal, line));
  EXPECT_NE(line.find("\"reason\":\"persistence job failed: database handle vanished\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"text\":\"boom\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"audio_samples_count\":160"), std::string::npos) << line;
  EXPECT_FALSE(std::getline(journal, line));
}

}  // namespace
}  // namespace velloran::testing
