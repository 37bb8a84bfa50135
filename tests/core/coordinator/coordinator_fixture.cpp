#include "coordinator_fixture.h"

#include "channel_access.h"
#include "core/coordinator/event_loop_step.h"
#include "process_slots.h"
#include "notifications.h"
#include "support/expected.h"
#include "input_hook_access.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <type_traits>

namespace velloran::testing {

std::string event_text(const bus::AppEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, bus::event::HotkeyPressed>)
          return e.action == bus::HotkeyAction::Start ? "HotkeyPressed(Start)" : "HotkeyPressed(Stop)";
        else if constexpr (std::is_same_v<E, bus::event::StateChanged>)
          return "StateChanged(" + e.state + ")";
        else if constexpr (std::is_same_v<E, bus::event::SettingsChanged>)
          return "SettingsChanged";
        else if constexpr (std::is_same_v<E, bus::event::TranscriptionComplete>)
          return "TranscriptionComplete(" + e.text + ")";
        else if constexpr (std::is_same_v<E, bus::event::Error>)
          return "Error(" + e.message + ")";
        else if constexpr (std::is_same_v<E, bus::event::HistoryUpdated>)
          return "HistoryUpdated";
        else if constexpr (std::is_same_v<E, bus::event::RecordingCancelled>)
          return "RecordingCancelled";
        else
          return fmt::format("event#{}", bus::AppEvent(e).index());
      },
      event);
}

namespace {

// Toasts as "title|message" lines of the fixture's journal.
class JournalToasts final : public os::ToastNotifier {
 public:
  explicit JournalToasts(Journal& journal) : journal_(journal) {}
  Expected<void, std::string> show(std::string_view, std::string_view title, std::string_view message) override {
    journal_.add(fmt::format("{}|{}", title, message));
    return {};
  }

 private:
  Journal& journal_;
};

}  // namespace

CoordinatorFixture::CoordinatorFixture() {
  std::filesystem::create_directories(dir_.path() / "bin");
  desktop_.process().set_current_exe(dir_.path() / "bin" / "velloran");
  desktop_.process().set_current_dir(dir_.path() / "bin");
  fixtures::empty_ui_callbacks();
  core::coordinator::cache_cursor_position(0, 0);
  core::set_ui_state_callback([this](core::UiState state) { ui_states_.add(std::string(core::ui_state_name(state))); });
  notifications::set_toast_notifier(std::make_shared<JournalToasts>(toasts_));
}

CoordinatorFixture::~CoordinatorFixture() {
  notifications::set_toast_notifier(nullptr);
  fixtures::empty_ui_callbacks();
  fixtures::empty_hook_slots();
}

core::coordinator::CoordinatorEnvironment CoordinatorFixture::environment() {
  // Most cases run without capture; the dictation tests bring the simulated sound system.
  const auto data = dir_.path();
  core::coordinator::CoordinatorEnvironment env = fixtures::test_coordinator_environment(data, clock_);
  env.desktop.keyboard = keyboard_;
  env.desktop.windows = windows_;
  env.desktop.automation = automation_;
  env.desktop.synthetic_input = synthetic_;
  env.desktop.clipboard = clipboard_;
  auto facilities = desktop_.facilities();
  env.model_locator = core::whisper::ModelLocator{facilities.environment, facilities.process,
                                                  [data]() -> std::optional<std::filesystem::path> { return data; }};
  return env;
}

std::unique_ptr<core::coordinator::ApplicationCoordinator> CoordinatorFixture::make_coordinator(settings::AppSettings settings) {
  auto coordinator = core::coordinator::ApplicationCoordinator::create(std::move(settings), bus_, environment());
  EXPECT_TRUE(coordinator.has_value());
  return std::move(*coordinator);
}

std::unique_ptr<core::coordinator::ApplicationCoordinator> CoordinatorFixture::make_initialized(settings::AppSettings settings) {
  auto coordinator = make_coordinator(std::move(settings));
  EXPECT_TRUE(coordinator->initialize().has_value());
  return coordinator;
}

void CoordinatorFixture::put_model_file() {
  std::filesystem::create_directories(dir_.path() / "models");
  std::ofstream(dir_.path() / "models" / "ggml-small-q5_1.bin") << "model";
}

std::vector<std::string> CoordinatorFixture::drain_events() {
  std::vector<std::string> events;
  auto receiver = bus_->receiver()->lock();
  while (auto event = fixtures::ChannelAccess::try_recv(**receiver)) events.push_back(event_text(*event));
  return events;
}

void CoordinatorFixture::drain_event_loop(core::coordinator::ApplicationCoordinator& coordinator) {
  for (;;) {
    auto step = core::coordinator::run_event_loop_step(bus_->receiver(), std::chrono::milliseconds(0), [&](bus::AppEvent event) {
      handled_events_.add(event_text(event));
      if (auto handled = coordinator.handle_event(std::move(event)); !handled)
        handling_errors_.add(handled.error().message());
    });
    ASSERT_TRUE(step.has_value());
    if (*step != core::coordinator::EventLoopStep::Handled) return;
  }
}

void poison_registry(core::coordinator::ApplicationCoordinator& coordinator) {
  try {
    auto guard = coordinator.registry()->lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
}

void CoordinatorFixture::expect_phase_agrees(core::coordinator::ApplicationCoordinator& coordinator, core::coordinator::DictationPhase phase) {
  EXPECT_EQ(coordinator.state()->is_processing(), phase == core::coordinator::DictationPhase::Processing);
  EXPECT_EQ(coordinator.state()->is_recording(), phase == core::coordinator::DictationPhase::Recording);
  auto& hooks = hook_flags(coordinator);
  EXPECT_EQ(hooks.recording_active.load(), phase == core::coordinator::DictationPhase::Recording);
  EXPECT_EQ(hooks.processing_active.load(), phase == core::coordinator::DictationPhase::Processing);
  EXPECT_FALSE(hooks.cancel_requested.load());

  std::string last_state_changed = "StateChanged(idle)";  // before any dictation
  for (const auto& event : handled_events_.items())
    if (event.starts_with("StateChanged(")) last_state_changed = event;
  EXPECT_EQ(last_state_changed, fmt::format("StateChanged({})", core::coordinator::state_changed_name(phase)));

  std::string last_ui_state = "idle";
  for (const auto& state : ui_states_.items())
    if (state != "history-updated" && state != "copied") last_ui_state = state.starts_with("error-") ? "idle" : state;
  EXPECT_EQ(last_ui_state, core::ui_state_name(core::coordinator::ui_state_of(phase)));
}

platform::windows::HookSharedState& CoordinatorFixture::hook_flags(core::coordinator::ApplicationCoordinator& coordinator) {
  auto registry = coordinator.registry()->lock_ignoring_poison();
  auto* service = registry->get<platform::windows::InputHookServiceWindows>();
  EXPECT_NE(service, nullptr);
  return fixtures::InputHookAccess::shared_state(service->manager());
}

}  // namespace velloran::testing
