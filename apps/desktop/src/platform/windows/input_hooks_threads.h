#pragma once
// The three threads of the input hooks: the hook thread (installs the hook and pumps its
// messages), the key-state reconciliation thread, and the dispatcher that turns hook signals
// into coordinator events.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "bus/event_bus.h"
#include "os/keyboard_hook.h"
#include "platform/windows/input_hooks_startup.h"
#include "platform/windows/input_hooks_state.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::platform::windows {

struct HookThreadContext {
  StartupChannel::Sender startup;
  std::shared_ptr<HookSharedState> shared;
  std::shared_ptr<std::atomic<std::uint32_t>> hook_thread_id;
  std::shared_ptr<std::atomic<bool>> is_running;
  std::shared_ptr<os::KeyboardHook> keyboard;
  // Made before the thread starts, so a stop that comes first is not lost.
  std::shared_ptr<os::MessageLoop> loop;
  const support::Clock* clock;
};

struct ReconcileThreadContext {
  std::shared_ptr<std::atomic<bool>> stop_requested;
  std::shared_ptr<std::atomic<bool>> is_running;
  std::shared_ptr<HookSharedState> shared;
  std::shared_ptr<os::KeyboardHook> keyboard;
  support::Clock* clock;
  std::chrono::milliseconds interval;
};

void keyboard_hook_thread(HookThreadContext context);
void modifier_reconcile_thread(ReconcileThreadContext context);
// Ends when every sender of the signal channel is gone.
void hook_event_dispatch_thread(HookSignalChannel::Receiver signals, bus::EventSender bus);

// A small nonzero number for the calling thread, stable for its life.
std::uint32_t current_thread_number();

}  // namespace velloran::platform::windows
