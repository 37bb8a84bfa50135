// Construction, initialization, start and shutdown.

#include <fstream>

#include "coordinator_fixture.h"
#include "managers/history/history_manager.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using Construction = CoordinatorFixture;

TEST_F(Construction, InitializeRegistersTheServicesAndHoldsTheFileManagers) {
  log::ScopedCapture capture(log::Level::Debug);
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
  log::ScopedCapture capture(log::Level::Debug);
  auto env = environment();
  env.data_dir = [blocked]() -> AppResult<std::filesystem::path> { return blocked; };
  auto coordinator = *core::ApplicationCoordinator::create({}, bus_, env);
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
  auto coordinator = *core::ApplicationCoordinator::create({}, bus_, env);
  ASSERT_TRUE(coordinator->initialize().has_value());
  auto registry = coordinator->registry()->lock();
  EXPECT_EQ((*registry)->get<platform::windows::InputHookServiceWindows>(), nullptr);
}

TEST_F(Construction, StartServicesStartsEveryServiceAndGoesOnPastAFailure) {
  auto coordinator = make_initialized();
  keyboard_->refuse_installation("access denied");
  log::ScopedCapture capture(log::Level::Info);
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

TEST_F(Construction, DestructionFlushesAndStopsTheWorker) {
  log::ScopedCapture capture(log::Level::Info);
  make_coordinator().reset();
  EXPECT_TRUE(capture->contains(log::Level::Info, "Persistence queue worker started"));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Persistence queue worker stopped"));
}

}  // namespace
}  // namespace velloran::testing
