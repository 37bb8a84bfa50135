#include "tray_fixture.h"

#include <cstdlib>

#include "commands/content_places.h"
#include "core/coordinator/coordinator.h"
#include "process_slots.h"
#include "managers/history/history_manager.h"
#include "os/facilities.h"
#include "platform/windows/input_hooks_slots.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "test_coordinator_environment.h"

namespace velloran::testing {

void SteppingClock::sleep_for(std::chrono::nanoseconds duration) {
  manual_.advance(duration);
  slept_ms += std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  const int count = ++sleeps;
  if (on_sleep) on_sleep(count);
}

TrayFixture::TrayFixture() {
  ::setenv(std::string(settings::kAppDataDirVariable).c_str(), dir_.path().c_str(), 1);
  fixtures::forget_data_folder();
}

TrayFixture::~TrayFixture() {
  app_->take_tasks();
  app_.reset();
  coordinator_.reset();
  fixtures::empty_hook_slots();
  ::unsetenv(std::string(settings::kAppDataDirVariable).c_str());
  fixtures::forget_data_folder();
}

shell::tray::TrayEnvironment TrayFixture::environment() {
  shell::tray::TrayEnvironment environment;
  environment.clock = &clock_;
  environment.uses_dark_theme = [this] { return dark_.load(); };
  environment.theme_settings_file = dir_.path() / "settings.ini";
  environment.clipboard = clipboard_;
  const auto system = os::system_facilities();
  environment.read_history =
      shell::tray::recent_history_reader(
          {system.environment, system.process, &support::SystemClock::instance(), system.file_trust});
  environment.read_update_state = [this]() -> shell::tray::UpdateStateRead {
    if (update_read_failure_) return std::unexpected(*update_read_failure_);
    return stored_update_;
  };
  environment.open_settings_window_with_tab = [this](const framework::AppHandle&, const std::optional<std::string>& tab)
      -> Expected<void, std::string> {
    opened_tabs_.push_back(tab);
    return {};
  };
  environment.apply_themed_window_icons = [this](const framework::AppHandle&, bool dark) { themed_icons_.push_back(dark); };
  return environment;
}

void TrayFixture::set_up_tray() { ASSERT_TRUE(shell::tray::setup_tray(app_, environment()).has_value()); }

void TrayFixture::manage_coordinator() {
  auto env = fixtures::test_coordinator_environment(dir_.path(), support::SystemClock::instance());
  env.desktop.keyboard = keyboard_;
  auto created = core::coordinator::ApplicationCoordinator::create(settings::AppSettings{}, bus_, std::move(env));
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE((*created)->initialize().has_value());
  ASSERT_TRUE((*created)->start_services().has_value());
  coordinator_ = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*created));
  app_->manage(coordinator_);
}

void TrayFixture::add_history_row(const std::string& text) {
  const auto system = os::system_facilities();
  auto path = settings::history_db_path(*system.environment, *system.process, *system.file_trust);
  ASSERT_TRUE(path.has_value());
  auto manager = managers::history::HistoryManager::create(*path, support::SystemClock::instance());
  ASSERT_TRUE(manager.has_value());
  ASSERT_TRUE(manager->add_transcription_with_context(text, "", 1000, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt));
}

void TrayFixture::run_tasks_but_watcher() {
  // setup_tray spawns the watcher first.
  auto tasks = app_->take_tasks();
  for (std::size_t i = 1; i < tasks.size(); ++i) tasks[i]();
  app_->run_pending();
}

}  // namespace velloran::testing
