#include "platform/windows/input_hooks_threads.h"

#include "platform/windows/input_hooks_proc.h"
#include "platform/windows/input_hooks_reconcile.h"
#include "platform/windows/input_hooks_slots.h"
#include "support/log.h"

namespace velloran::platform::windows {

namespace {

void send_logged(const bus::EventSender& bus, bus::AppEvent event, std::string_view failure) {
  if (auto sent = bus::send_event(bus, std::move(event)); !sent)
    log::error(kInputHooksTarget, "{}{}", failure, sent.error().message());
}

void dispatch(const HookSignal& signal, const bus::EventSender& bus) {
  using namespace bus::event;
  if (auto* down = std::get_if<hook_signal::HotkeyDown>(&signal)) {
    log::info(kInputHooksTarget, "InputHook: Main hotkey pressed at ({}, {}), emitting Start event", down->x, down->y);
    send_logged(bus, CursorPositionCached{down->x, down->y}, "Failed to emit CursorPositionCached event: ");
    send_logged(bus, HotkeyPressed{bus::HotkeyAction::Start}, "Failed to emit HotkeyPressed(Start) event: ");
  } else if (auto* up = std::get_if<hook_signal::HotkeyUp>(&signal)) {
    log::info(kInputHooksTarget, "InputHook: Main hotkey released at ({}, {}), emitting Stop event", up->x, up->y);
    send_logged(bus, CursorPositionCached{up->x, up->y}, "Failed to emit CursorPositionCached event on key release: ");
    send_logged(bus, HotkeyPressed{bus::HotkeyAction::Stop}, "Failed to emit HotkeyPressed(Stop) event: ");
  } else {
    log::info(kInputHooksTarget, "InputHook: ESC cancel detected, emitting RecordingCancelled event");
    send_logged(bus, RecordingCancelled{}, "Failed to emit RecordingCancelled event: ");
  }
}

}  // namespace

std::uint32_t current_thread_number() {
  static std::atomic<std::uint32_t> next{1};
  thread_local std::uint32_t number = next.fetch_add(1);
  return number;
}

void keyboard_hook_thread(HookThreadContext context) {
  hook_slots::set_hook_context(context.shared);
  context.hook_thread_id->store(current_thread_number());

  const os::KeyboardHook& keyboard = *context.keyboard;
  const support::Clock& clock = *context.clock;
  auto installed = context.keyboard->install(
      *context.loop,
      [&keyboard, &clock](const os::KeyEvent& event) { return keyboard_hook_proc(event, HookEnvironment{keyboard, clock}); },
      [shared = context.shared] { return swallowable_keys(*shared); });
  if (!installed) {
    log::error(kInputHooksTarget, "Failed to set keyboard hook: {}", installed.error());
    log::warn(kInputHooksTarget, "Advanced input features unavailable - falling back to standard hotkeys");
    // Without a hook nothing reads the context; keeping it would keep the dispatcher alive.
    hook_slots::clear_hook_context();
    (void)std::move(context.startup).send(std::unexpected(fmt::format("Failed to set keyboard hook: {}", installed.error())));
    return;
  }
  hook_slots::store_hook_handle(std::move(*installed));
  context.is_running->store(true);
  log::info(kInputHooksTarget, "Low-level keyboard hook installed for advanced input");
  (void)std::move(context.startup).send(StartupResult{});

  context.loop->run();

  hook_slots::remove_hook_handle();
  hook_slots::clear_hook_context();
  context.is_running->store(false);
  context.hook_thread_id->store(0);
  log::info(kInputHooksTarget, "Low-level keyboard hook removed");
}

void modifier_reconcile_thread(ReconcileThreadContext context) {
  HookEnvironment environment{*context.keyboard, *context.clock};
  bool previous_poll_up = false;
  while (!context.stop_requested->load()) {
    // Nothing to reconcile until a press is held; polling meanwhile only costs wake-ups.
    if (!context.shared->main_pressed.load()) {
      previous_poll_up = false;
      context.shared->wait_for_press(*context.stop_requested);
      continue;
    }
    if (context.is_running->load())
      previous_poll_up = reconcile_missing_release(*context.shared, environment, previous_poll_up);
    context.clock->sleep_for(context.interval);
  }
}

void hook_event_dispatch_thread(HookSignalChannel::Receiver signals, bus::EventSender bus) {
  while (auto signal = signals.recv()) dispatch(*signal, bus);
}

}  // namespace velloran::platform::windows
