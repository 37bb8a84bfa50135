#pragma once
// A running command layer over a temporary data folder: the real settings file and history
// database there, a coordinator that saves through the same file, the framework fake and a
// manual clock. Calls go through the command table as a page's would.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_services.h"
#include "commands/content_places.h"
#include "commands/dispatch.h"
#include "coordinator/coordinator_lock.h"
#include "coordinator/coordinator_state.h"
#include "core/coordinator/coordinator.h"
#include "manual_clock.h"
#include "shell_fake_app.h"
#include "os/sim/sim_desktop.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "temp_dir.h"
#include "test_coordinator_environment.h"

namespace velloran::commands {

class ContentFixture : public ::testing::Test {
 protected:
  ContentFixture() {
    std::filesystem::create_directories(data_dir());
    desktop_.environment().set(std::string(settings::kAppDataDirVariable), data_dir().string());
    desktop_.process().set_current_exe(dir_.path() / "app" / "velloran");
    desktop_.process().set_current_dir(dir_.path() / "cwd");
    places_ = ContentPlaces{desktop_.facilities().environment, desktop_.facilities().process, &clock_,
                            desktop_.facilities().file_trust};

    auto environment = fixtures::test_coordinator_environment(data_dir(), clock_);
    environment.settings_store.validate = [](const settings::AppSettings& record) {
      return settings::AppSettings::validate(record);
    };
    environment.settings_store.save = [this](const settings::AppSettings& record) -> AppResult<void> {
      if (coordinator_save_fails_) return std::unexpected(AppError::settings("disk full"));
      return settings::AppSettings::save(record, *places_.environment, *places_.process, *places_.file_trust);
    };
    auto coordinator = core::coordinator::ApplicationCoordinator::create({}, bus_, std::move(environment));
    EXPECT_TRUE(coordinator.has_value());
    coordinator_ = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*coordinator));
    app_->manage(coordinator_);
    app_->manage(bus_);

    services_->facilities = desktop_.facilities();
    services_->clock = &clock_;
    app_->router().set_invoke_handler(make_invoke_handler(app_, services_));
  }

  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  std::filesystem::path models_dir() const { return data_dir() / settings::kModelsFolderName; }

  framework::Answer call(std::string command, framework::Json args = framework::Json::object()) {
    auto pending = app_->invoke(std::move(command), std::move(args), "main");
    app_->run_tasks();
    return pending.answer();
  }

  std::vector<framework::Emission> emitted(std::string_view event) const {
    std::vector<framework::Emission> found;
    for (auto& emission : app_->emissions())
      if (emission.event == event) found.push_back(emission);
    return found;
  }

  // A file as long as a complete model of either kind, sparse so that nothing is written; a
  // shorter `length` makes one too short for a model.
  static void place_model_file(const std::filesystem::path& path, std::uintmax_t length = kWholeModelLength) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, length);
  }
  static constexpr std::uintmax_t kWholeModelLength = std::uintmax_t{600} << 20;

  settings::AppSettings coordinator_settings() {
    auto guard = shell::coordinator::lock_coordinator(*coordinator_);
    EXPECT_TRUE(guard.has_value());
    return (**guard)->get_settings();
  }

  settings::AppSettings file_settings() {
    auto loaded = settings::AppSettings::load(*places_.environment, *places_.process, *places_.file_trust);
    EXPECT_TRUE(loaded.has_value());
    return *loaded;
  }

  // Puts the record in force; the coordinator saves it to the file.
  void run_with(const settings::AppSettings& record) {
    auto guard = shell::coordinator::lock_coordinator(*coordinator_);
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE((**guard)->update_settings(record).has_value());
  }

  void store_settings(const settings::AppSettings& record) {
    ASSERT_TRUE(
        settings::AppSettings::save(record, *places_.environment, *places_.process, *places_.file_trust).has_value());
  }

  fixtures::TempDir dir_{"content"};
  fixtures::ManualClock clock_;
  os::sim::SimDesktop desktop_;
  ContentPlaces places_;
  bool coordinator_save_fails_ = false;
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<shell::coordinator::CoordinatorState> coordinator_;
  std::shared_ptr<framework::FakeApp> app_ = std::make_shared<fixtures::ShellFakeApp>();
  std::shared_ptr<CommandServices> services_ = std::make_shared<CommandServices>();
};

}  // namespace velloran::commands
