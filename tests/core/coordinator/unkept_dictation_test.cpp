// A dictation that neither the history nor the recovery journal can take is announced, never
// lost in silence; so is a history that cannot be opened at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "coordinator_fixture.h"
#include "core/coordinator/coordinator_persistence.h"
#include "manual_clock.h"

namespace velloran::testing {
namespace {

struct FailingHistory final : core::coordinator::HistorySink {
  AppResult<std::int64_t> add(const core::coordinator::HistoryEntry&) override {
    return std::unexpected(AppError::database("database or disk is full"));
  }
};

class UnkeptDictation : public CoordinatorFixture {
 protected:
  bool toast_starts_with(std::string_view prefix) const {
    auto shown = toasts_.items();
    return std::ranges::any_of(shown, [&](const std::string& toast) { return toast.starts_with(prefix); });
  }
};

TEST_F(UnkeptDictation, TheUserIsToldWhenTheJournalCannotTakeIt) {
  for (bool journal_writable : {true, false}) {
    SCOPED_TRACE(journal_writable);
    toasts_.clear();
    std::filesystem::remove_all(dir_.path() / core::coordinator::kRecoveryJournalFileName);
    if (!journal_writable) std::filesystem::create_directory(dir_.path() / core::coordinator::kRecoveryJournalFileName);
    fixtures::ManualClock clock;
    core::coordinator::PersistenceEnvironment env;
    env.clock = &clock;
    env.data_dir = [&]() -> AppResult<std::filesystem::path> { return dir_.path(); };
    auto worker = core::coordinator::spawn_persistence_worker(env);
    core::coordinator::PersistenceJob job;
    job.text = "the minutes of the meeting";
    job.history = std::make_shared<FailingHistory>();
    ASSERT_TRUE(core::coordinator::enqueue_persistence_job(worker.sender, std::move(job)));
    core::coordinator::shutdown_persistence_worker(worker);
    EXPECT_EQ(toast_starts_with("Error|The dictation could not be saved: history save failed: "), !journal_writable)
        << ::testing::PrintToString(toasts_.items());
  }
}

TEST_F(UnkeptDictation, AHistoryThatCannotBeOpenedOrWasMovedAsideIsAnnouncedOnce) {
  struct Case {
    bool directory;
    std::string_view toast;
  };
  for (const Case& c : {Case{true, "Error|History is unavailable ("},
                        Case{false, "Error|History was damaged and has been moved to "}}) {
    SCOPED_TRACE(c.toast);
    toasts_.clear();
    const auto database = dir_.path() / "history.db";
    std::filesystem::remove_all(database);
    if (c.directory) {
      std::filesystem::create_directory(database);
    } else {
      std::ofstream(database) << std::string(4096, 'x');
    }
    auto coordinator = make_initialized();
    EXPECT_EQ(std::ranges::count_if(toasts_.items(), [&](const std::string& toast) { return toast.starts_with(c.toast); }),
              1)
        << ::testing::PrintToString(toasts_.items());
  }
}

}  // namespace
}  // namespace velloran::testing
