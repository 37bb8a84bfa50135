#include "bus/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "log_capture.h"
#include "support/log.h"

using namespace velloran;
using namespace velloran::bus;

namespace {

// A service that records its own destruction and how often it was started.
class FakeService : public Service {
 public:
  explicit FakeService(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~FakeService() override {
    if (destroyed_) ++*destroyed_;
  }
  std::string_view name() const override { return "FakeService"; }
  AppResult<void> initialize(const settings::AppSettings&) override { return {}; }
  AppResult<void> start() override {
    ++starts;
    return {};
  }
  AppResult<void> stop() override { return {}; }
  AppResult<void> update_config(const settings::AppSettings&) override { return {}; }
  bool is_running() const override { return starts > 0; }

  int starts = 0;

 private:
  int* destroyed_;
};

class OtherService : public FakeService {
 public:
  std::string_view name() const override { return "OtherService"; }
};

// Claims to be something else, as a wrongly stored object would.
class MisreportingService : public FakeService {
 public:
  std::type_index type_id() const override { return typeid(FakeService); }
};

}  // namespace

TEST(ServiceRegistry, RegisteringTheSameTypeAgainReplacesAndDestroysTheOldOne) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  int old_destroyed = 0, new_destroyed = 0;
  ServiceRegistry registry;
  registry.register_service(std::make_unique<FakeService>(&old_destroyed));
  auto newer = std::make_unique<FakeService>(&new_destroyed);
  FakeService* newer_address = newer.get();
  registry.register_service(std::move(newer));

  EXPECT_EQ(old_destroyed, 1);
  EXPECT_EQ(new_destroyed, 0);
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.get<FakeService>(), newer_address);
  EXPECT_EQ(capture->messages(log::Level::Debug, "core::registry"),
            (std::vector<std::string>{"Registered service: FakeService", "Registered service: FakeService"}));
}

TEST(ServiceRegistry, TypedLookupFindsOnlyTheRegisteredConcreteType) {
  ServiceRegistry registry;
  EXPECT_EQ(registry.get<FakeService>(), nullptr) << "empty registry";

  registry.register_service(std::make_unique<OtherService>());
  EXPECT_NE(registry.get<OtherService>(), nullptr);
  // Registered under its own type only, not under its base.
  EXPECT_EQ(registry.get<FakeService>(), nullptr);
  EXPECT_EQ(registry.get<MisreportingService>(), nullptr) << "never registered";

  // An object whose reported identity differs from the key it is stored under is not handed out.
  registry.register_service(std::make_unique<MisreportingService>());
  EXPECT_EQ(registry.get<MisreportingService>(), nullptr);
  EXPECT_EQ(registry.size(), 2u);
}

TEST(ServiceRegistry, VisitingReachesEveryServiceOnce) {
  ServiceRegistry registry;
  registry.register_service(std::make_unique<FakeService>());
  registry.register_service(std::make_unique<OtherService>());
  std::multiset<std::string_view> names;
  registry.for_each([&](Service& service) {
    names.insert(service.name());
    ASSERT_TRUE(service.start());
  });
  EXPECT_EQ(names, (std::multiset<std::string_view>{"FakeService", "OtherService"}));
  EXPECT_EQ(registry.get<FakeService>()->starts, 1);
  EXPECT_EQ(registry.get<OtherService>()->starts, 1);
}

TEST(ServiceRegistry, APoisonedLockFailsEveryLockingWithThePlatformError) {
  GuardedRegistry registry;
  registry.lock().value()->register_service(std::make_unique<FakeService>());
  EXPECT_TRUE(lock_registry(registry));
  try {
    auto guard = registry.lock().value();
    throw std::runtime_error("service failed while the registry was held");
  } catch (const std::runtime_error&) {
  }

  fixtures::ScopedLogCapture capture(log::Level::Error);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto locked = lock_registry(registry);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().kind(), AppError::Kind::Platform);
    EXPECT_EQ(locked.error().message(),
              "Platform error: Failed to lock service registry: poisoned lock: another task failed inside");
  }
  // Logged once per failure by the error's constructor; the registry itself is untouched.
  EXPECT_EQ(capture->messages(log::Level::Error).size(), 2u);
  EXPECT_EQ(registry.lock_ignoring_poison()->size(), 1u);
}
