#include <gtest/gtest.h>

#include "bus_events.h"
#include "channel_access.h"
#include "log_capture.h"
#include "platform/windows/input_hooks_keys.h"
#include "platform/windows/input_hooks_threads.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using namespace platform::windows;

// Sends the signals, closes the channel and runs the dispatcher on this thread to its end.
void dispatch_all(std::initializer_list<HookSignal> signals, const bus::EventSender& bus) {
  auto [sender, receiver] = HookSignalChannel::create();
  for (const auto& signal : signals) ASSERT_TRUE(sender.send(signal));
  { auto gone = std::move(sender); }
  hook_event_dispatch_thread(std::move(receiver), bus);
}

TEST(Dispatcher, TurnsSignalsIntoBusEventsInOrder) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  bus::EventBus bus = bus::new_event_channel();
  dispatch_all({hook_signal::HotkeyDown{100, 200}, hook_signal::HotkeyUp{-5, 7}, hook_signal::EscapePressed{}},
               bus.sender());

  std::vector<std::string> events;
  auto receiver = bus.receiver()->lock();
  while (auto event = fixtures::ChannelAccess::try_recv(**receiver)) events.push_back(describe(*event));
  EXPECT_EQ(events, (std::vector<std::string>{"Cursor(100, 200)", "Start", "Cursor(-5, 7)", "Stop", "Cancelled"}));
  EXPECT_EQ(capture->messages(log::Level::Info, kInputHooksTarget),
            (std::vector<std::string>{"InputHook: Main hotkey pressed at (100, 200), emitting Start event",
                                      "InputHook: Main hotkey released at (-5, 7), emitting Stop event",
                                      "InputHook: ESC cancel detected, emitting RecordingCancelled event"}));
}

TEST(Dispatcher, LogsEveryFailedSendOnAClosedBusAndKeepsGoing) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  auto [sender, receiver] = support::Channel<bus::AppEvent>::create();
  { auto closed = std::move(receiver); }
  dispatch_all({hook_signal::HotkeyDown{1, 2}, hook_signal::HotkeyUp{3, 4}, hook_signal::EscapePressed{}}, sender);

  const std::string closed = "Cross-platform error: sending on a closed channel";
  EXPECT_EQ(capture->messages(log::Level::Error, kInputHooksTarget),
            (std::vector<std::string>{"Failed to emit CursorPositionCached event: " + closed,
                                      "Failed to emit HotkeyPressed(Start) event: " + closed,
                                      "Failed to emit CursorPositionCached event on key release: " + closed,
                                      "Failed to emit HotkeyPressed(Stop) event: " + closed,
                                      "Failed to emit RecordingCancelled event: " + closed}));
  EXPECT_EQ(capture->messages(log::Level::Info, kInputHooksTarget).size(), 3u);
}

}  // namespace
}  // namespace velloran::testing
