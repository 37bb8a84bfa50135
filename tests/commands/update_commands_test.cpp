#include "commands/update_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <stop_token>
#include <thread>

#include "core/coordinator/coordinator.h"
#include "eventually.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "shell_fake_app.h"
#include "framework/updater/updater.h"
#include "poison.h"
#include "support/expected.h"
#include "support/log.h"
#include "temp_dir.h"
#include "test_coordinator_environment.h"
#include "process_slots.h"

namespace velloran::commands {
namespace {

using framework::Answer;
using framework::Json;
using framework::updater::PublicationDate;
using framework::updater::Update;
using CheckResult = Expected<std::optional<Update>, std::string>;

Update offered(std::string version, bool dated = true) {
  Update update{"1.0.15", std::move(version), std::nullopt, std::nullopt, "https://127.0.0.1/p", "sig"};
  if (dated) {
    update.date = PublicationDate::parse_rfc3339("2026-12-01T09:30:00+01:00");
    update.body = "Fixes";
  }
  return update;
}

Json info_json(std::string_view version, bool dated = true) {
  return Json{{"current_version", "1.0.15"},
              {"version", version},
              {"date", dated ? Json("2026-12-01 09:30:00 +01:00") : Json(nullptr)},
              {"body", dated ? Json("Fixes") : Json(nullptr)}};
}

// The application, a scripted updater and what the check did to the tray and the toasts.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  UpdateCommandsTest() {
    fixtures::empty_slots(update_state_slot(), last_notified_update_version_slot());
    services_.make_updater = [this](const framework::AppHandle&) -> Expected<UpdateCheck, std::string> {
      ++updaters_built_;
      if (updater_error_) return std::unexpected(*updater_error_);
      return UpdateCheck([this]() -> CheckResult {
        if (checks_.empty()) return std::unexpected(std::string("no scripted check left"));
        CheckResult next = checks_.front();
        checks_.pop_front();
        return next;
      });
    };
    services_.is_portable_mode = [this] { return portable_; };
    services_.refresh_tray_state = [this](const framework::AppHandle&) { ++tray_refreshes_; };
    services_.show_toast = [this](std::string_view title, std::string_view message) -> Expected<void, std::string> {
      toasts_.push_back(std::string(title) + ": " + std::string(message));
      if (toast_error_) return std::unexpected(*toast_error_);
      return {};
    };
  }
  ~UpdateCommandsTest() override { fixtures::empty_slots(update_state_slot(), last_notified_update_version_slot()); }

  std::vector<std::string> events_since(std::size_t first) const {
    std::vector<std::string> names;
    const auto all = app_->emissions();
    for (std::size_t i = first; i < all.size(); ++i) names.push_back(all[i].event);
    return names;
  }

  std::shared_ptr<framework::FakeApp> app_ = std::make_shared<fixtures::ShellFakeApp>();
  UpdateServices services_;
  std::deque<CheckResult> checks_;
  std::optional<std::string> updater_error_;
  std::optional<std::string> toast_error_;
  bool portable_ = false;
  int updaters_built_ = 0;
  int tray_refreshes_ = 0;
  std::vector<std::string> toasts_;
};

// One step of a sequence: a check (with what the updater answers) or clear_available_update,
// and what the step must have done.
struct Step {
  std::optional<CheckResult> check;  // none: clear_available_update
  Answer answer;
  std::vector<std::string> events;
  int toasts = 0;
  int tray_refreshes = 0;
  Json stored;  // get_available_update afterwards
};

struct Sequence {
  std::string name;
  std::vector<Step> steps;
};

const std::vector<std::string> announced = {"update-available", "notification"};
const std::vector<std::string> cleared = {"update-cleared"};
CheckResult found(std::string version, bool dated = true) { return std::optional(offered(std::move(version), dated)); }
const CheckResult nothing = std::optional<Update>();

std::vector<Sequence> sequences() {
  const Step announce_1_1 = {found("1.1.0"), info_json("1.1.0"), announced, 1, 1, info_json("1.1.0")};
  const Step again_1_1 = {found("1.1.0"), info_json("1.1.0"), {}, 0, 1, info_json("1.1.0")};
  const Step found_nothing = {nothing, Json(nullptr), cleared, 0, 1, Json(nullptr)};
  return {
      {"same_version_twice_is_stored_twice_and_announced_once", {announce_1_1, again_1_1}},
      {"finding_nothing_forgets_the_announced_version", {announce_1_1, found_nothing, announce_1_1}},
      {"clearing_keeps_the_announced_version", {announce_1_1, {std::nullopt, Json(nullptr), cleared, 0, 1, Json(nullptr)}, again_1_1}},
      {"a_failed_check_keeps_the_stored_update",
       {announce_1_1,
        {CheckResult(std::unexpected(std::string("network error: Could not connect to server"))),
         Answer(std::unexpected(std::string("Update check failed: network error: Could not connect to server"))),
         {},
         0,
         0,
         info_json("1.1.0")}}},
      {"a_newer_version_is_announced_again",
       {announce_1_1, {found("1.2.0"), info_json("1.2.0"), announced, 1, 1, info_json("1.2.0")}}},
      {"an_update_without_date_or_notes",
       {{found("1.1.0", false), info_json("1.1.0", false), announced, 1, 1, info_json("1.1.0", false)}}},
  };
}

class UpdateSequenceTest : public UpdateCommandsTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(UpdateSequenceTest, StoresRefreshesAndAnnouncesOncePerVersion) {
  int step_number = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++step_number));
    const std::size_t events_before = app_->emissions().size();
    const std::size_t toasts_before = toasts_.size();
    const int tray_before = tray_refreshes_;
    Answer answer;
    if (step.check) {
      checks_.push_back(*step.check);
      answer = check_for_updates_now(app_, services_);
    } else {
      answer = clear_available_update(app_, services_);
    }
    EXPECT_EQ(answer, step.answer);
    EXPECT_EQ(events_since(events_before), step.events);
    EXPECT_EQ(toasts_.size() - toasts_before, static_cast<std::size_t>(step.toasts));
    EXPECT_EQ(tray_refreshes_ - tray_before, step.tray_refreshes);
    EXPECT_EQ(get_available_update(), Answer(step.stored));
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, UpdateSequenceTest, ::testing::ValuesIn(sequences()),
                         [](const auto& info) { return info.param.name; });

TEST_F(UpdateCommandsTest, AnAnnouncementCarriesTheUpdateTheNotificationAndTheToastTexts) {
  fixtures::ScopedLogCapture logs;
  checks_.push_back(found("1.1.0"));
  ASSERT_TRUE(check_for_updates_now(app_, services_));
  const auto emissions = app_->emissions();
  ASSERT_EQ(emissions.size(), 2u);
  EXPECT_EQ(emissions[0].payload, info_json("1.1.0"));
  EXPECT_EQ(emissions[0].payload.dump(),
            R"({"current_version":"1.0.15","version":"1.1.0","date":"2026-12-01 09:30:00 +01:00","body":"Fixes"})");
  const std::string message = "Version 1.1.0 is available. Open Settings > General to install it.";
  EXPECT_EQ(emissions[1].payload.at("level"), "info");
  EXPECT_EQ(emissions[1].payload.at("title"), "Update available");
  EXPECT_EQ(emissions[1].payload.at("message"), message);
  EXPECT_EQ(toasts_, std::vector<std::string>{"Update available: " + message});
  EXPECT_TRUE(logs->contains(log::Level::Info, "Attempting native update notification for 1.0.15 -> 1.1.0"));
}

TEST_F(UpdateCommandsTest, FailedEmissionsAndToastsAreLoggedAndTheCheckStillSucceeds) {
  fixtures::ScopedLogCapture logs;
  app_->fail("emit", "the pages are gone");
  toast_error_ = "toasts are off";
  checks_.push_back(found("1.1.0"));
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(info_json("1.1.0")));
  EXPECT_TRUE(logs->contains(log::Level::Warn, "Failed to emit update-available event: the pages are gone"));
  EXPECT_TRUE(logs->contains(log::Level::Warn, "Failed to show native update notification: toasts are off"));
  EXPECT_EQ(tray_refreshes_, 1);

  checks_.push_back(nothing);
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(Json(nullptr)));
  EXPECT_TRUE(logs->contains(log::Level::Warn, "Failed to emit update-cleared event: the pages are gone"));
  EXPECT_EQ(get_available_update(), Answer(Json(nullptr)));
}

TEST_F(UpdateCommandsTest, AnUpdaterThatCannotBeBuiltChangesNothing) {
  checks_.push_back(found("1.1.0"));
  ASSERT_TRUE(check_for_updates_now(app_, services_));
  updater_error_ = "no update public key is configured";
  EXPECT_EQ(check_for_updates_now(app_, services_),
            Answer(std::unexpected(std::string("Failed to create updater: no update public key is configured"))));
  EXPECT_EQ(get_available_update(), Answer(info_json("1.1.0")));
  EXPECT_EQ(tray_refreshes_, 1);

  EXPECT_EQ(check_for_updates_now(app_, UpdateServices{}),
            Answer(std::unexpected(std::string("Failed to create updater: no updater is configured"))));
}

TEST_F(UpdateCommandsTest, PortableModeClearsWithoutAskingTheUpdateService) {
  checks_.push_back(found("1.1.0"));
  ASSERT_TRUE(check_for_updates_now(app_, services_));
  portable_ = true;
  const std::size_t events_before = app_->emissions().size();
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(Json(nullptr)));
  EXPECT_EQ(events_since(events_before), cleared);
  EXPECT_EQ(updaters_built_, 1);
  EXPECT_EQ(tray_refreshes_, 1);
  EXPECT_EQ(get_available_update(), Answer(Json(nullptr)));
  // The announced version was forgotten too.
  portable_ = false;
  checks_.push_back(found("1.1.0"));
  ASSERT_TRUE(check_for_updates_now(app_, services_));
  EXPECT_EQ(toasts_.size(), 2u);
}

TEST_F(UpdateCommandsTest, APoisonedUpdateStateFailsReadsAndStoresAndAnnouncesNothing) {
  fixtures::poison(update_state_slot());
  const std::string report = "poisoned lock: another task failed inside";
  EXPECT_EQ(get_available_update(), Answer(std::unexpected("Failed to read update state: " + report)));
  EXPECT_EQ(clear_available_update(app_, services_), Answer(std::unexpected("Failed to store update state: " + report)));
  checks_.push_back(found("1.1.0"));
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(std::unexpected("Failed to store update state: " + report)));
  checks_.push_back(nothing);
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(std::unexpected("Failed to store update state: " + report)));
  EXPECT_TRUE(app_->emissions().empty());
  EXPECT_EQ(tray_refreshes_, 0);
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(UpdateCommandsTest, APoisonedAnnouncedVersionAnnouncesEveryTime) {
  fixtures::poison(last_notified_update_version_slot());
  for (int i = 0; i < 2; ++i) {
    checks_.push_back(found("1.1.0"));
    EXPECT_EQ(check_for_updates_now(app_, services_), Answer(info_json("1.1.0")));
  }
  EXPECT_EQ(toasts_.size(), 2u);
  checks_.push_back(nothing);
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(Json(nullptr)));
}

TEST_F(UpdateCommandsTest, TheDebugCommandAlwaysRefuses) {
  EXPECT_EQ(debug_set_available_update(),
            Answer(std::unexpected(std::string("debug_set_available_update is only available in debug builds"))));
}

// --- The schedule ---

// Time moves only when someone waits or works; after a given number of waits the schedule is
// asked to stop, which it sees when that wait ends.
class ScheduleClock final : public support::Clock {
 public:
  ScheduleClock(std::stop_source& stop, int waits_before_stop) : stop_(stop), waits_left_(waits_before_stop) {}
  std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::time_point(now_); }
  std::chrono::system_clock::time_point system_now() const override { return std::chrono::system_clock::time_point(now_); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration));
    now_ += duration;
    if (--waits_left_ == 0) stop_.request_stop();
  }
  void work(std::chrono::seconds duration) { now_ += duration; }
  std::chrono::seconds elapsed() const { return std::chrono::duration_cast<std::chrono::seconds>(now_); }

  std::vector<std::chrono::seconds> waits;

 private:
  std::stop_source& stop_;
  int waits_left_;
  std::chrono::nanoseconds now_{0};
};

using std::chrono::seconds;

class ScheduleTest : public UpdateCommandsTest {
 protected:
  ScheduleTest() {
    services_.clock = &clock_;
    // A pass takes 10 s; the interval counts from its end.
    services_.make_updater = [this](const framework::AppHandle&) -> Expected<UpdateCheck, std::string> {
      return UpdateCheck([this]() -> CheckResult {
        checked_at_.push_back(clock_.elapsed());
        clock_.work(seconds(10));
        if (check_fails_) return std::unexpected(std::string("http status 503"));
        return nothing;
      });
    };
  }

  std::shared_ptr<shell::coordinator::CoordinatorState> coordinator(bool check_updates) {
    settings::AppSettings record;
    record.check_updates = check_updates;
    auto created = core::coordinator::ApplicationCoordinator::create(record, std::make_shared<bus::EventBus>(),
                                                        fixtures::test_coordinator_environment(dir_.path(), manual_));
    EXPECT_TRUE(created.has_value());
    return std::make_shared<shell::coordinator::CoordinatorState>(std::move(*created));
  }

  fixtures::TempDir dir_{"update-schedule"};
  fixtures::ManualClock manual_;
  std::stop_source stop_;
  ScheduleClock clock_{stop_, 3};
  std::vector<seconds> checked_at_;
  bool check_fails_ = false;
};

TEST_F(ScheduleTest, FirstChecksAfter45SecondsThenEvery21600SecondsAfterAPassEnds) {
  scheduled_update_check(app_, coordinator(true), services_, stop_.get_token());
  EXPECT_EQ(clock_.waits, (std::vector<seconds>{seconds(45), seconds(21600), seconds(21600)}));
  EXPECT_EQ(checked_at_, (std::vector<seconds>{seconds(45), seconds(45 + 10 + 21600)}));
  EXPECT_EQ(events_since(0), (std::vector<std::string>{"update-cleared", "update-cleared"}));
}

TEST_F(ScheduleTest, SkippedPassesStillWaitTheWholeInterval) {
  struct Row {
    const char* name;
    std::shared_ptr<shell::coordinator::CoordinatorState> coordinator;
    const char* warning;  // nullptr: skipped without a line
  };
  const Row rows[] = {
      {"setting_off", coordinator(false), nullptr},
      {"no_coordinator", std::make_shared<shell::coordinator::CoordinatorState>(),
       "Skipping scheduled update check because coordinator is unavailable: the coordinator is not initialized"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fixtures::ScopedLogCapture logs;
    std::stop_source stop;
    ScheduleClock clock(stop, 3);
    services_.clock = &clock;
    scheduled_update_check(app_, row.coordinator, services_, stop.get_token());
    EXPECT_EQ(clock.waits, (std::vector<seconds>{seconds(45), seconds(21600), seconds(21600)}));
    EXPECT_TRUE(checked_at_.empty());
    if (row.warning) {
      EXPECT_EQ(logs->messages(log::Level::Warn, kUpdateLogTarget), (std::vector<std::string>(2, row.warning)));
    }
  }
  // check_for_updates_now ignores the setting.
  checks_.clear();
  services_.clock = &clock_;
  EXPECT_EQ(check_for_updates_now(app_, services_), Answer(Json(nullptr)));
  EXPECT_EQ(checked_at_.size(), 1u);
}

TEST_F(ScheduleTest, APoisonedCoordinatorLockIsEnteredDespiteTheMark) {
  auto state = coordinator(true);
  fixtures::poison(*state);
  scheduled_update_check(app_, state, services_, stop_.get_token());
  EXPECT_EQ(checked_at_.size(), 2u);
}

TEST_F(ScheduleTest, AFailingPassIsLoggedAndTheNextOneFollows) {
  fixtures::ScopedLogCapture logs;
  check_fails_ = true;
  scheduled_update_check(app_, coordinator(true), services_, stop_.get_token());
  EXPECT_EQ(checked_at_.size(), 2u);
  EXPECT_EQ(logs->messages(log::Level::Warn, kUpdateLogTarget),
            (std::vector<std::string>(2, "Scheduled update check failed: Update check failed: http status 503")));
}

// Waits on the system clock, each wait cut to a minute so a schedule that does not wake at the
// stop still ends; the first `passed` waits end at once.
class RealWaitClock final : public support::Clock {
 public:
  explicit RealWaitClock(int passed) : passed_(passed) {}
  std::chrono::steady_clock::time_point steady_now() const override { return system().steady_now(); }
  std::chrono::system_clock::time_point system_now() const override { return system().system_now(); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    if (pass()) return;
    waiting = true;
    system().sleep_for(std::min<std::chrono::nanoseconds>(duration, kLongest));
  }
  bool sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop) override {
    if (pass()) return !stop.stop_requested();
    waiting = true;
    return system().sleep_unless_stopped(std::min<std::chrono::nanoseconds>(duration, kLongest), stop);
  }

  std::atomic<bool> waiting = false;

 private:
  static constexpr std::chrono::minutes kLongest{1};
  static support::SystemClock& system() { return support::SystemClock::instance(); }
  bool pass() { return passed_-- > 0; }
  std::atomic<int> passed_;
};

TEST_F(ScheduleTest, AStopEndsTheScheduleWhileItWaits) {
  using namespace std::chrono_literals;
  struct Row {
    const char* name;
    int waits_passed;  // 0: the first delay, 1: the interval after a pass
  };
  for (const Row row : {Row{"first_delay", 0}, Row{"interval", 1}}) {
    SCOPED_TRACE(row.name);
    RealWaitClock clock(row.waits_passed);
    services_.clock = &clock;
    std::stop_source stop;
    std::atomic<bool> ended = false;
    std::jthread schedule([&, state = coordinator(true)] {
      scheduled_update_check(app_, state, services_, stop.get_token());
      ended = true;
    });
    ASSERT_TRUE(fixtures::eventually([&] { return clock.waiting.load(); }));
    stop.request_stop();
    // Well inside the clock's cut: only a wait that wakes at the stop ends in time.
    EXPECT_TRUE(fixtures::eventually([&] { return ended.load(); }, 30s));
  }
  EXPECT_EQ(checked_at_.size(), 1u) << "one pass, in the interval row";
}

TEST_F(ScheduleTest, TheCheckerStartsOnceAsATaskAndNeverInPortableMode) {
  fixtures::ScopedLogCapture logs;
  portable_ = true;
  start_auto_update_checker(app_, coordinator(true), services_, stop_.get_token());
  EXPECT_TRUE(logs->contains(log::Level::Info, "Skipping auto update checker in portable mode"));
  EXPECT_EQ(app_->run_tasks(), 0u);
  EXPECT_TRUE(checked_at_.empty());

  portable_ = false;
  start_auto_update_checker(app_, coordinator(true), services_, stop_.get_token());
  EXPECT_TRUE(checked_at_.empty()) << "the schedule ran on the caller's thread";
  EXPECT_EQ(app_->run_tasks(), 1u);
  EXPECT_EQ(checked_at_.size(), 2u);
}

}  // namespace
}  // namespace velloran::commands
