// Construction, initialization, start and shutdown.

#include <fstream>
#include <functional>
#include <utility>

#include "coordinator_fixture.h"
#include "eventually.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "process_slots.h"
#include "services/clipboard.h"
#include "core/system_environment.h"
#include "settings/paths.h"
#include "managers/history/history_manager.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using Construction = CoordinatorFixture;

TEST_F(Construction, InitializeRegistersTheServicesAndHoldsTheFileManagers) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto coordinator = make_initialized();
  {
    auto registry = coordinator->registry()->lock();
    EXPECT_NE((*registry)->get<services::ClipboardService>(), nullptr);
    EXPECT_NE((*registry)->get<services::ContextAwarenessService>(), nullptr);
    EXPECT_NE((*registry)->get<managers::history::HistoryManager>(), nullptr);
    EXPECT_NE((*registry)->get<platform::windows::InputHookServiceWindows>(), nullptr);
  }
  EXPECT_TRUE(coordinator->has_audio_storage());
  EXPECT_TRUE(coordinator->has_failsafe());
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "history.db"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "audio"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "failsafe"));
  const auto size = (*coordinator->registry()->lock())->size();
  EXPECT_TRUE(capture->contains(
      log::Level::Info, fmt::format("ApplicationCoordinator initialization complete ({} services registered)", size)));
}

TEST_F(Construction, ManagersThatCannotBeBuiltAreLeftOutAndInitializationSucceeds) {
  // A data "folder" that is a file: no database, no audio folder, no failsafe folder.
  const auto blocked = dir_.path() / "blocked";
  std::ofstream(blocked) << "x";
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto env = environment();
  env.data_dir = [blocked]() -> AppResult<std::filesystem::path> { return blocked; };
  auto coordinator = *core::coordinator::ApplicationCoordinator::create({}, bus_, env);
  ASSERT_TRUE(coordinator->initialize().has_value());
  auto registry = coordinator->registry()->lock();
  EXPECT_EQ((*registry)->get<managers::history::HistoryManager>(), nullptr);
  EXPECT_NE((*registry)->get<services::ClipboardService>(), nullptr);
  EXPECT_FALSE(coordinator->has_audio_storage());
  EXPECT_FALSE(coordinator->has_failsafe());
  // The audio service (no parts given), the history, the audio storage and the failsafe ring.
  EXPECT_EQ(capture->messages(log::Level::Error, "core::coordinator").size(), 4u);
}

TEST_F(Construction, WithoutKeyboardTheInputHooksAreLeftOut) {
  auto env = environment();
  env.desktop.keyboard = nullptr;
  auto coordinator = *core::coordinator::ApplicationCoordinator::create({}, bus_, env);
  ASSERT_TRUE(coordinator->initialize().has_value());
  auto registry = coordinator->registry()->lock();
  EXPECT_EQ((*registry)->get<platform::windows::InputHookServiceWindows>(), nullptr);
}

TEST_F(Construction, StartServicesStartsEveryServiceAndGoesOnPastAFailure) {
  auto coordinator = make_initialized();
  keyboard_->refuse_installation("access denied");
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_TRUE(coordinator->start_services().has_value());
  EXPECT_TRUE(capture->contains(log::Level::Info, "Service ClipboardService started successfully"));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Service ContextAwarenessService started successfully"));
  const auto errors = capture->messages(log::Level::Error, "core::coordinator");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Service InputHookServiceWindows failed to start: ")) << errors[0];
  EXPECT_TRUE(capture->contains(log::Level::Info, "All services started"));
  auto registry = coordinator->registry()->lock();
  EXPECT_NE((*registry)->get<platform::windows::InputHookServiceWindows>(), nullptr);
}

// A hook still coming up after the startup wait is not logged as started; it is taken into use
// once it is ready.
TEST_F(Construction, AHookStillComingUpIsNotLoggedAsStarted) {
  auto env = environment();
  env.input_hooks.startup_timeout = std::chrono::milliseconds(50);
  auto coordinator = *core::coordinator::ApplicationCoordinator::create({}, bus_, env);
  ASSERT_TRUE(coordinator->initialize().has_value());
  keyboard_->hold_installation();
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_TRUE(coordinator->start_services().has_value());
  EXPECT_FALSE(capture->contains(log::Level::Info, "Service InputHookServiceWindows started successfully"));
  EXPECT_TRUE(capture->contains(log::Level::Info,
                                "Service InputHookServiceWindows is still starting; it is taken into use once it is ready"));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Service ClipboardService started successfully"));
  keyboard_->release_installation();
  auto& hooks = *(*coordinator->registry()->lock())->get<platform::windows::InputHookServiceWindows>();
  EXPECT_TRUE(fixtures::eventually([&] { return hooks.is_running(); }));
}

TEST_F(Construction, APoisonedRegistryFailsInitializeAndStart) {
  auto coordinator = make_coordinator();
  try {
    auto guard = coordinator->registry()->lock();
    throw 1;
  } catch (int) {
  }
  auto initialized = coordinator->initialize();
  ASSERT_FALSE(initialized.has_value());
  EXPECT_EQ(initialized.error().message(),
            "Platform error: Failed to lock service registry: poisoned lock: another task failed inside");
  EXPECT_FALSE(coordinator->start_services().has_value());
}

TEST_F(Construction, AnEnvironmentMissingAPieceIsRefused) {
  const std::pair<const char*, std::function<void(core::coordinator::CoordinatorEnvironment&)>> cases[] = {
      {"data folder", [](auto& env) { env.data_dir = nullptr; }},
      {"settings check", [](auto& env) { env.settings_store.validate = nullptr; }},
      {"settings save", [](auto& env) { env.settings_store.save = nullptr; }},
      {"audio service builder", [](auto& env) { env.make_audio_service = nullptr; }},
      {"clock", [](auto& env) { env.clock = nullptr; }},
      {"persistence data folder", [](auto& env) { env.persistence.data_dir = nullptr; }},
      {"persistence clock", [](auto& env) { env.persistence.clock = nullptr; }},
  };
  for (const auto& [missing, remove] : cases) {
    SCOPED_TRACE(missing);
    auto env = environment();
    remove(env);
    fixtures::ScopedLogCapture capture;
    auto coordinator = core::coordinator::ApplicationCoordinator::create({}, bus_, std::move(env));
    ASSERT_FALSE(coordinator.has_value());
    EXPECT_EQ(coordinator.error().kind(), AppError::Kind::Config);
    EXPECT_FALSE(capture->contains(log::Level::Info, "Persistence queue worker started"));
  }
}

TEST(SystemEnvironment, GivesTheCoordinatorEveryPiece) {
  fixtures::TempDir data("system-environment");
  ::setenv("MARVOLEN_APP_DATA_DIR", data.path().c_str(), 1);
  fixtures::forget_data_folder();
  const core::SystemEnvironment system = core::system_environment();
  ::unsetenv("MARVOLEN_APP_DATA_DIR");
  fixtures::forget_data_folder();
  ASSERT_TRUE(system.data_dir);
  EXPECT_EQ(*system.data_dir, data.path());
  auto coordinator = core::coordinator::ApplicationCoordinator::create({}, std::make_shared<bus::EventBus>(),
                                                          core::system_coordinator_environment(system));
  EXPECT_TRUE(coordinator.has_value());
}

// The cache age runs on the coordinator's clock, so a hand-moved clock decides when it expires.
TEST_F(Construction, TheContextCacheAgesOnTheGivenClock) {
  fixtures::ManualClock clock;
  auto env = environment();
  env.clock = &clock;
  windows_->set_process(42, {.image_path = u"/usr/bin/editor"});
  windows_->set_foreground(windows_->add_window({.title = u"Editor", .process_id = 42}));
  settings::AppSettings settings;
  settings.context_awareness_enabled = true;
  auto coordinator = *core::coordinator::ApplicationCoordinator::create(settings, bus_, std::move(env));
  ASSERT_TRUE(coordinator->initialize().has_value());
  auto registry = coordinator->registry()->lock();
  auto* context = (*registry)->get<services::ContextAwarenessService>();
  ASSERT_NE(context, nullptr);
  auto title_now = [&] { return context->capture_context().value().window_title; };
  EXPECT_EQ(title_now(), "Editor");
  windows_->set_foreground(windows_->add_window({.title = u"Terminal", .process_id = 42}));
  clock.advance(std::chrono::milliseconds(99));
  EXPECT_EQ(title_now(), "Editor");
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(title_now(), "Terminal");
}

TEST_F(Construction, DestructionFlushesAndStopsTheWorker) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  make_coordinator().reset();
  EXPECT_TRUE(capture->contains(log::Level::Info, "Persistence queue worker started"));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Persistence queue worker stopped"));
}

}  // namespace
}  // namespace velloran::testing
