#include "platform/windows/input_hooks_service.h"

#include <gtest/gtest.h>

#include "bus/registry.h"
#include "log_capture.h"
#include "manager_fixture.h"
#include "support/log.h"
#include "input_hook_access.h"

namespace velloran::testing {
namespace {

using platform::windows::InputHookServiceWindows;

class Service : public ManagerFixture {
 protected:
  std::unique_ptr<InputHookServiceWindows> make_service() {
    auto service = InputHookServiceWindows::create(bus_, keyboard_, support::SystemClock::instance());
    EXPECT_TRUE(service.has_value());
    return service ? std::move(*service) : nullptr;
  }
};

TEST_F(Service, RunsTheManagerThroughTheServiceOperations) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  auto service = make_service();
  EXPECT_EQ(service->name(), "InputHookServiceWindows");
  ASSERT_TRUE(service->initialize(settings::AppSettings{}));
  EXPECT_FALSE(service->started());
  ASSERT_TRUE(service->start());
  EXPECT_TRUE(service->started());
  EXPECT_TRUE(service->is_running());

  settings::AppSettings toggle;
  toggle.recording_mode = settings::RecordingMode::Toggle;
  ASSERT_TRUE(service->update_config(toggle));
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(service->manager()).current_mode(), settings::RecordingMode::Toggle);

  ASSERT_TRUE(service->stop());
  EXPECT_FALSE(service->started());
  EXPECT_FALSE(service->is_running());
  for (const char* line : {"InputHookServiceWindows: Initializing", "InputHookServiceWindows: Starting",
                           "InputHookManager: Starting monitoring", "InputHookServiceWindows: Stopping",
                           "InputHookManager: Stopping monitoring"})
    EXPECT_TRUE(capture->contains(log::Level::Info, line)) << line;
}

TEST_F(Service, AFailedStartIsReturnedAndLeavesItNotStarted) {
  auto service = make_service();
  keyboard_->refuse_installation("Access is denied.");
  auto started = service->start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(),
            "Platform error: Failed to start input hook: Platform error: Failed to set keyboard hook: Access is denied.");
  EXPECT_FALSE(service->started());
}

TEST_F(Service, IsFoundInTheRegistryAndRemovesTheHookWhenDestroyed) {
  bus::ServiceRegistry registry;
  registry.register_service(make_service());
  auto* found = registry.get<InputHookServiceWindows>();
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->start());
  EXPECT_EQ(keyboard_->installed_hooks(), 1u);
  registry = bus::ServiceRegistry{};
  EXPECT_EQ(keyboard_->installed_hooks(), 0u);
}

}  // namespace
}  // namespace velloran::testing
