// Event dispatch, settings propagation, start, cancel and a stop without audio.

#include <fstream>

#include "coordinator_fixture.h"
#include "log_capture.h"
#include "services/context_service.h"
#include "core/coordinator/coordinator_event_helpers.h"
#include "eventually.h"
#include "fake_service.h"
#include "notifications.h"
#include "silent_toast_server.h"
#include "support/expected.h"
#include "support/log.h"
#include "input_hook_access.h"

namespace velloran::testing {
namespace {

using Dispatch = CoordinatorFixture;
using Strings = std::vector<std::string>;

TEST_F(Dispatch, StartIsIgnoredWhileProcessingOrRecording) {
  auto coordinator = make_initialized();
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  const core::coordinator::PhaseWriting writing;  // the phases set as transition() would
  coordinator->state()->set_recording(true);
  coordinator->state()->set_processing(true);
  ASSERT_TRUE(coordinator->handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
  EXPECT_TRUE(capture->contains(log::Level::Info, "Hotkey Start ignored reason=processing"));
  coordinator->state()->set_processing(false);
  ASSERT_TRUE(coordinator->handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
  EXPECT_TRUE(capture->contains(log::Level::Debug, "Hotkey Start ignored reason=already_recording"));
  coordinator->state()->set_recording(false);
  coordinator->state()->set_processing(true);
  ASSERT_TRUE(coordinator->handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Stop}).has_value());
  EXPECT_TRUE(capture->contains(log::Level::Debug, "Hotkey Stop pressed but not recording, ignoring"));
  EXPECT_TRUE(ui_states_.items().empty());
  EXPECT_TRUE(drain_events().empty());
}

TEST_F(Dispatch, ErrorEventsChooseTheirStateAndToast) {
  struct Case {
    std::string message;
    bool missing_model;
    std::string toast;
  };
  const std::vector<Case> cases = {
      {"No Whisper model path found", true, "Error|No Whisper model path found"},
      {"No Whisper model path found: the model file /m.bin was refused: owned by another user", true,
       "Error|No Whisper model path found: the model file /m.bin was refused: owned by another user"},
      {"Whisper model load failed: bad file", true, "Error|Whisper model load failed: bad file"},
      {"the model load failed twice", true, "Error|Transcription failed: the model load failed twice"},
      {"Transcription failed: timeout", false, "Error|Transcription failed: timeout"},
      {"disk full", false, "Error|Transcription failed: disk full"},
      {"no whisper model path found", false, "Error|Transcription failed: no whisper model path found"},
  };
  auto coordinator = make_coordinator();
  for (const auto& c : cases) {
    ui_states_.clear();
    toasts_.clear();
    ASSERT_TRUE(coordinator->handle_event(bus::event::Error{c.message}).has_value());
    EXPECT_EQ(ui_states_.items(), c.missing_model ? Strings{"error-missing-model"} : Strings{}) << c.message;
    EXPECT_TRUE(fixtures::eventually([&] { return !toasts_.items().empty(); }));
    EXPECT_EQ(toasts_.items(), Strings{c.toast});
  }
}

TEST_F(Dispatch, AToastTheServerNeverAnswersDelaysNoRecordingStart) {
  put_model_file();
  auto server = std::make_shared<SilentToastServer>();
  notifications::set_toast_notifier(server);
  auto coordinator = make_initialized();
  ASSERT_TRUE(bus_->send_event(bus::event::Error{"Transcription failed: timeout"}).has_value());
  ASSERT_TRUE(bus_->send_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
  drain_event_loop(*coordinator);
  // The start was handled while the server still held the toast.
  EXPECT_TRUE(coordinator->state()->is_recording());
  EXPECT_FALSE(server->answered_late());
  EXPECT_TRUE(fixtures::eventually([&] { return server->asked() == 1; }));
  server->release();
}

TEST_F(Dispatch, CursorPositionIsCachedUnchanged) {
  auto coordinator = make_coordinator();
  ASSERT_TRUE(coordinator->handle_event(bus::event::CursorPositionCached{-1920, -40}).has_value());
  EXPECT_EQ(core::coordinator::get_cached_cursor_position(), (core::coordinator::CursorPosition{-1920, -40}));
}

TEST_F(Dispatch, AnEventLoopStepWithoutEventGoesOn) {
  auto coordinator = make_coordinator();
  auto step = coordinator->process_next_event();
  ASSERT_TRUE(step.has_value());
  EXPECT_TRUE(*step);
}

TEST_F(Dispatch, AFailedHandlingIsLoggedAndTheLoopGoesOn) {
  auto coordinator = make_coordinator();  // no model file: the start fails
  fixtures::ScopedLogCapture capture(log::Level::Error);
  ASSERT_TRUE(bus_->send_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
  auto step = coordinator->process_next_event();
  ASSERT_TRUE(step.has_value());
  EXPECT_TRUE(*step);
  EXPECT_TRUE(capture->contains(log::Level::Error,
                                "Error handling event: Configuration error: No Whisper model path found"));
}

TEST_F(Dispatch, SettingsReachEveryServiceTwiceAndAFailingOneStopsNoOther) {
  auto coordinator = make_coordinator();
  auto* a = new FakeService<0>();
  auto* b = new FakeService<1>(true);
  auto* c = new FakeService<2>();
  {
    auto registry = coordinator->registry()->lock();
    (*registry)->register_service(std::unique_ptr<FakeService<0>>(a));
    (*registry)->register_service(std::unique_ptr<FakeService<1>>(b));
    (*registry)->register_service(std::unique_ptr<FakeService<2>>(c));
  }
  fixtures::ScopedLogCapture capture(log::Level::Info);
  settings::AppSettings first;
  first.selected_language = "de";
  settings::AppSettings second;
  second.selected_language = "fr";
  ASSERT_TRUE(coordinator->update_settings(first).has_value());
  EXPECT_EQ(capture->messages(log::Level::Info, "core::coordinator").size(), 4u);  // updating, 2 services, complete
  EXPECT_TRUE(capture->contains(log::Level::Error, "Service FakeB failed to update configuration: Configuration error: refused"));
  ASSERT_TRUE(coordinator->update_settings(second).has_value());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(coordinator->process_next_event().has_value());
  EXPECT_EQ(a->updates, 4);
  EXPECT_EQ(b->updates, 4);
  EXPECT_EQ(c->updates, 4);
  EXPECT_EQ(a->last_language, "fr");
  EXPECT_EQ(capture->messages(log::Level::Info, "core::coordinator_event_helpers").size(), 2u * 1 + 2u * 2);
  EXPECT_EQ(coordinator->get_settings().selected_language, "fr");
}

// Refused by the rules or by the disk, a change stays out of the record and of every service.
TEST_F(Dispatch, SettingsThatCannotBeStoredReachNoServiceAndLeaveTheRecord) {
  const auto refuse = [](const settings::AppSettings&) -> AppResult<void> { return std::unexpected(AppError::settings("bad")); };
  const auto accept = [](const settings::AppSettings&) -> AppResult<void> { return {}; };
  struct Case {
    const char* name;
    core::coordinator::SettingsStore store;
  };
  const Case cases[] = {
      {"rejected", {refuse, accept}},
      {"not saved", {accept, refuse}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = environment();
    env.settings_store = c.store;
    auto coordinator = *core::coordinator::ApplicationCoordinator::create({}, bus_, env);
    auto* a = new FakeService<0>();
    (*coordinator->registry()->lock())->register_service(std::unique_ptr<FakeService<0>>(a));
    settings::AppSettings changed;
    changed.selected_language = "de";
    EXPECT_FALSE(coordinator->update_settings(changed).has_value());
    EXPECT_EQ(a->updates, 0);
    EXPECT_TRUE(drain_events().empty());
    EXPECT_EQ(coordinator->get_settings().selected_language, "auto");
  }
}

TEST_F(Dispatch, MissingModelBlocksTheStart) {
  auto coordinator = make_initialized();
  for (int i = 0; i < 2; ++i) {
    auto started = coordinator->handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message(), "Configuration error: No Whisper model path found");
  }
  EXPECT_EQ(ui_states_.items(), (Strings{"error-missing-model", "error-missing-model"}));
  EXPECT_TRUE(drain_events().empty());
  EXPECT_FALSE(coordinator->state()->is_recording());
  EXPECT_FALSE(hook_flags(*coordinator).recording_active);
}

TEST_F(Dispatch, ARefusedModelFileBlocksTheStartAndSaysWhy) {
  const auto planted = dir_.path() / "shared" / "ggml-small-q5_1.bin";
  std::filesystem::create_directories(planted.parent_path());
  std::ofstream(planted) << "weights";
  auto env = environment();
  env.model_locator.untrusted = [planted](const std::filesystem::path& path) -> std::optional<std::string> {
    if (path == planted) return "owned by another user";
    return std::nullopt;
  };
  settings::AppSettings record;
  record.model_path = planted.string();
  auto coordinator = *core::coordinator::ApplicationCoordinator::create(record, bus_, env);
  ASSERT_TRUE(coordinator->initialize().has_value());
  auto started = coordinator->handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message(), "Configuration error: No Whisper model path found: the model file " +
                                           planted.string() + " was refused: owned by another user");
  EXPECT_EQ(ui_states_.items(), (Strings{"error-missing-model"}));
  // The pill has room for "Model missing" only: the reason goes into a toast.
  EXPECT_TRUE(fixtures::eventually([&] { return !toasts_.items().empty(); }));
  EXPECT_EQ(toasts_.items(), Strings{"Error|No Whisper model path found: the model file " + planted.string() +
                                     " was refused: owned by another user"});
  EXPECT_FALSE(coordinator->state()->is_recording());
}

TEST_F(Dispatch, StartRaisesTheFlagsCapturesContextAndCachesThePointer) {
  put_model_file();
  keyboard_->set_cursor_position(os::ScreenPoint{12, -7});
  windows_->set_foreground(windows_->add_window({.title = u"Doc", .process_id = 42}));
  windows_->set_process(42, {.image_path = u"/usr/bin/editor"});
  settings::AppSettings settings;
  settings.context_awareness_enabled = true;
  auto coordinator = make_initialized(settings);
  hook_flags(*coordinator).cancel_requested = true;
  ASSERT_TRUE(coordinator->start_recording().has_value());
  EXPECT_EQ(ui_states_.items(), Strings{"recording"});
  EXPECT_EQ(drain_events(), Strings{"StateChanged(recording)"});
  EXPECT_TRUE(coordinator->state()->is_recording());
  EXPECT_TRUE(hook_flags(*coordinator).recording_active);
  EXPECT_FALSE(hook_flags(*coordinator).cancel_requested);
  EXPECT_EQ(core::coordinator::get_cached_cursor_position(), (core::coordinator::CursorPosition{12, -7}));
  ASSERT_TRUE(coordinator->recording_context().has_value());
  EXPECT_EQ(coordinator->recording_context()->process_name, "editor");
}

TEST_F(Dispatch, ContextIsDroppedWhenDisabledOrWhenTheCaptureFails) {
  put_model_file();
  keyboard_->set_cursor_position(std::nullopt);
  core::coordinator::cache_cursor_position(5, 5);
  auto coordinator = make_initialized();
  ASSERT_TRUE(coordinator->start_recording().has_value());
  EXPECT_FALSE(coordinator->recording_context().has_value());
  EXPECT_EQ(core::coordinator::get_cached_cursor_position(), (core::coordinator::CursorPosition{0, 0}));

  settings::AppSettings enabled;
  enabled.context_awareness_enabled = true;
  ASSERT_TRUE(coordinator->update_settings(enabled).has_value());
  {
    const core::coordinator::PhaseWriting writing;
    coordinator->state()->set_recording(false);
  }
  // A capture answers the "Unknown" context rather than fail; only its cache lock can fail it.
  {
    auto registry = coordinator->registry()->lock();
    auto cache = (*registry)->get<services::ContextAwarenessService>()->cache();
    try {
      auto held = cache->lock();
      throw std::runtime_error("poison");
    } catch (const std::runtime_error&) {
    }
  }
  fixtures::ScopedLogCapture capture(log::Level::Warn);
  ASSERT_TRUE(coordinator->start_recording().has_value());
  EXPECT_FALSE(coordinator->recording_context().has_value());
  EXPECT_TRUE(capture->contains(log::Level::Warn,
                                "Failed to capture context: Platform error: Failed to lock context cache: "
                                "poisoned lock: another task failed inside"));
}

TEST_F(Dispatch, CancelWhileRecordingClearsEveryFlagAndCancelWhileIdleIsIgnored) {
  put_model_file();
  auto coordinator = make_initialized();
  ASSERT_TRUE(coordinator->handle_event(bus::event::RecordingCancelled{}).has_value());
  EXPECT_TRUE(ui_states_.items().empty());
  EXPECT_TRUE(drain_events().empty());

  ASSERT_TRUE(coordinator->start_recording().has_value());
  drain_events();
  hook_flags(*coordinator).cancel_requested = true;
  ASSERT_TRUE(coordinator->handle_event(bus::event::RecordingCancelled{}).has_value());
  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "idle"}));
  EXPECT_EQ(drain_events(), Strings{"StateChanged(idle)"});
  EXPECT_FALSE(coordinator->state()->is_recording());
  auto& flags = hook_flags(*coordinator);
  EXPECT_FALSE(flags.recording_active);
  EXPECT_FALSE(flags.processing_active);
  EXPECT_FALSE(flags.cancel_requested);
}

TEST_F(Dispatch, StopWithoutAudioGoesThroughProcessingToIdle) {
  put_model_file();
  auto coordinator = make_initialized();
  ASSERT_TRUE(coordinator->start_recording().has_value());
  drain_events();
  ui_states_.clear();
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  ASSERT_TRUE(coordinator->handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Stop}).has_value());
  EXPECT_EQ(ui_states_.items(), (Strings{"processing", "idle"}));
  EXPECT_EQ(drain_events(), (Strings{"StateChanged(transcribing)", "StateChanged(idle)"}));
  bool timed = false;
  for (const auto& m : capture->messages(log::Level::Info, "core::coordinator"))
    timed |= m.starts_with("[stage-timing] stop->audio_stop_ms=") && m.ends_with(" recorded_duration_ms=0");
  EXPECT_TRUE(timed);
  EXPECT_FALSE(capture->contains(log::Level::Info, "Waiting for transcription result..."));
  EXPECT_TRUE(capture->contains(log::Level::Debug, "StateGuard: Reset processing state to false"));
  EXPECT_FALSE(coordinator->state()->is_recording());
  EXPECT_FALSE(coordinator->state()->is_processing());
  EXPECT_FALSE(hook_flags(*coordinator).processing_active);
  EXPECT_FALSE(hook_flags(*coordinator).recording_active);
}

TEST_F(Dispatch, APoisonedRegistryAtStartLeavesTheUiIdle) {
  put_model_file();
  auto coordinator = make_initialized();
  try {
    auto guard = coordinator->registry()->lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(coordinator->start_recording().has_value());
  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "idle"}));
  EXPECT_FALSE(coordinator->state()->is_recording());
}

TEST_F(Dispatch, APoisonedRegistryAtStopStillReturnsToIdle) {
  put_model_file();
  auto coordinator = make_initialized();
  ASSERT_TRUE(coordinator->start_recording().has_value());
  ui_states_.clear();
  try {
    auto guard = coordinator->registry()->lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(coordinator->stop_recording().has_value());
  // The capture is stopped through the poisoned lock, and the dictation goes on to idle.
  EXPECT_EQ(ui_states_.items(), (Strings{"processing", "idle"}));
  EXPECT_FALSE(coordinator->state()->is_recording());
  EXPECT_FALSE(coordinator->state()->is_processing());
  auto guard = coordinator->registry()->lock_ignoring_poison();
  auto* hooks = (*guard).get<platform::windows::InputHookServiceWindows>();
  EXPECT_FALSE(fixtures::InputHookAccess::shared_state(hooks->manager()).recording_active);
}

TEST_F(Dispatch, ADisconnectedBusFlushesThePersistenceQueueAndEndsTheLoop) {
  auto coordinator = make_coordinator();
  {
    // Every sender of the consumer's channel gone, as when the bus itself has been dropped.
    auto [sender, receiver] = support::Channel<bus::AppEvent>::create();
    { auto gone = std::move(sender); }
    **bus_->receiver()->lock() = std::move(receiver);
  }
  fixtures::ScopedLogCapture capture(log::Level::Info);
  auto step = coordinator->process_next_event();
  ASSERT_TRUE(step.has_value());
  EXPECT_FALSE(*step);
  EXPECT_TRUE(capture->contains(log::Level::Info, "Event bus disconnected, shutting down"));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Persistence queue flush completed, reason=event_bus_disconnected"));
}

}  // namespace
}  // namespace velloran::testing
