// The event-loop thread body, run on the test thread with a clock that records every pause and
// whether the coordinator lock was held during it.

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/events.h"
#include "coordinator/coordinator_event_loop.h"
#include "eventually.h"
#include "guarded_access.h"
#include "log_capture.h"
#include "loop_fixture.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

struct Pause {
  std::chrono::milliseconds length;
  bool lock_held;
  bool operator==(const Pause&) const = default;
};

// Sleeps take no time; each one is recorded and then handed to the test's hook.
class RecordingClock final : public support::Clock {
 public:
  RecordingClock(shell::coordinator::CoordinatorState& state, std::function<void(std::size_t pauses)> after_pause)
      : state_(state), after_pause_(std::move(after_pause)) {}
  std::chrono::steady_clock::time_point steady_now() const override { return {}; }
  std::chrono::system_clock::time_point system_now() const override { return {}; }
  void sleep_for(std::chrono::nanoseconds duration) override {
    const bool held = fixtures::GuardedAccess::held(state_);
    pauses.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(duration), held});
    after_pause_(pauses.size());
  }
  std::vector<Pause> pauses;

 private:
  shell::coordinator::CoordinatorState& state_;
  std::function<void(std::size_t)> after_pause_;
};

struct LoopCase {
  const char* name;
  // How the coordinator is left before the loop starts.
  void (LoopFixture::*damage)();
  // Events on the bus before the loop starts.
  int queued;
  // The loop is ended by disconnecting the bus after this many pauses (0: before it starts).
  std::vector<Pause> pauses;
  Strings errors;
};

const Pause kFreePause{10ms, false};
const Pause kHeldPoisonedPause{100ms, true};
const std::string kPoisonReport = "poisoned lock: another task failed inside";

const LoopCase kCases[] = {
    {"BusAlreadyDisconnected", nullptr, 0, {}, {}},
    {"PoisonedCoordinator",
     &LoopFixture::poison_coordinator,
     0,
     {kHeldPoisonedPause, kFreePause, kHeldPoisonedPause, kFreePause},
     {"Failed to lock coordinator: " + kPoisonReport, "Failed to lock coordinator: " + kPoisonReport}},
    {"PoisonedEventReceiver",
     &LoopFixture::poison_event_receiver,
     0,
     {kFreePause, kFreePause},
     {"ApplicationCoordinator event error: Platform error: Failed to lock event receiver: " + kPoisonReport,
      "ApplicationCoordinator event error: Platform error: Failed to lock event receiver: " + kPoisonReport}},
};

class EventLoop : public LoopFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(EventLoop, PausesLogsAndEndsAsTheCoordinatorAllows) {
  const LoopCase& c = GetParam();
  if (c.damage) (this->*c.damage)();
  for (int i = 0; i < c.queued; ++i) ASSERT_TRUE(bus_->send_event(bus::event::HistoryUpdated{}));
  // The mark is never cleared by the loop itself; the test heals it to let the loop end.
  auto end_loop = [&] {
    fixtures::GuardedAccess::clear_poison(*state_);
    disconnect_bus();
  };
  if (c.pauses.empty()) end_loop();
  RecordingClock clock(*state_, [&](std::size_t pauses) {
    if (pauses == c.pauses.size()) end_loop();
  });
  fixtures::ScopedLogCapture capture(log::Level::Trace);

  shell::coordinator::coordinator_event_loop(state_, clock);

  EXPECT_EQ(clock.pauses, c.pauses);
  EXPECT_EQ(capture->messages(log::Level::Error, "shell"), c.errors);
  EXPECT_EQ(capture->messages(log::Level::Warn), Strings{});
  EXPECT_EQ(capture->messages(log::Level::Info, "shell"),
            (Strings{"ApplicationCoordinator event loop thread starting",
                     "ApplicationCoordinator event loop thread stopped"}));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Event bus disconnected, shutting down"));
  EXPECT_EQ(state_.use_count(), 1) << "the loop kept its share of the coordinator";
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLoop, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Idle, the loop makes no passes; a lock poisoned while it sleeps on the bus is still reported.
TEST_F(LoopFixture, ALockPoisonedWhileIdleIsReported) {
  std::atomic<std::size_t> pauses{0};
  RecordingClock clock(*state_, [&](std::size_t count) {
    pauses = count;
    if (count == 2) {
      fixtures::GuardedAccess::clear_poison(*state_);
      disconnect_bus();
    }
  });
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  std::jthread loop([&] { shell::coordinator::coordinator_event_loop(state_, clock); });
  // Asleep on the bus: the loop holds the receiver while it waits.
  ASSERT_TRUE(fixtures::eventually([&] { return fixtures::GuardedAccess::held(*bus_->receiver()); }));
  poison_coordinator();
  // Well inside the loop's own backstop: only the wake-up on poisoning reports it in time.
  const bool reported = fixtures::eventually([&] { return pauses.load() > 0; }, 20s);
  if (!reported) {
    fixtures::GuardedAccess::clear_poison(*state_);
    disconnect_bus();
  }
  loop.join();
  EXPECT_TRUE(reported) << "the poisoned lock was never reported";
  EXPECT_EQ(clock.pauses, (std::vector<Pause>{kHeldPoisonedPause, kFreePause}));
  EXPECT_EQ(capture->messages(log::Level::Error, "shell"), Strings{"Failed to lock coordinator: " + kPoisonReport});
}

// The final exit ends the loop through its owner while the bus is still connected: the stop
// wakes the loop's sleep on the bus.
TEST_F(LoopFixture, ItsOwnerEndsTheLoopWhileItSleepsOnTheBus) {
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  shell::coordinator::EventLoopThread loop;
  ASSERT_TRUE(loop.start(shell::coordinator::start_owned_thread, state_, support::SystemClock::instance()));
  ASSERT_TRUE(fixtures::eventually([&] { return fixtures::GuardedAccess::held(*bus_->receiver()); }));
  // Well inside the loop's own backstop: only the wake-up at the stop ends it in time.
  const bool ended = loop.end(20s);
  if (!ended) disconnect_bus();
  EXPECT_TRUE(ended) << "the stop did not end the loop";
  EXPECT_FALSE(loop.running());
  EXPECT_TRUE(capture->contains(log::Level::Info, "ApplicationCoordinator event loop thread stopped"));
  EXPECT_EQ(state_.use_count(), 1) << "the loop kept its share of the coordinator";
}

// A key sends its events in a burst (the cursor, then the hotkey): each is taken at once, with
// no pause between them, and the loop then sleeps on the bus.
TEST_F(LoopFixture, TheEventsOfABurstAreTakenWithoutAPause) {
  constexpr int kBurst = 3;
  for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(bus_->send_event(bus::event::HistoryUpdated{}));
  RecordingClock clock(*state_, [&](std::size_t count) {
    if (count == 2) {
      fixtures::GuardedAccess::clear_poison(*state_);
      disconnect_bus();
    }
  });
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  auto handled = [&] {
    return std::ranges::count(capture->messages(log::Level::Debug), "Recording ended event received");
  };
  std::jthread loop([&] { shell::coordinator::coordinator_event_loop(state_, clock); });
  const bool all_handled = fixtures::eventually([&] { return handled() == kBurst; });
  // Asleep on the bus again: the loop holds the receiver while it waits.
  EXPECT_TRUE(fixtures::eventually([&] { return fixtures::GuardedAccess::held(*bus_->receiver()); }));
  // Ended the one way an idle loop wakes: a poisoned lock, reported after its pause.
  const std::size_t pauses_before_the_end = clock.pauses.size();
  poison_coordinator();
  loop.join();
  EXPECT_TRUE(all_handled) << handled() << " of " << kBurst << " events handled";
  EXPECT_EQ(pauses_before_the_end, 0u) << "the loop paused between the events of a burst";
  EXPECT_EQ(clock.pauses, (std::vector<Pause>{kHeldPoisonedPause, kFreePause}));
}

}  // namespace
}  // namespace velloran::testing
