#include "glue_fixture.h"

#include "bus/registry.h"
#include "core/audio_service/capture_session.h"
#include "core/ui_callback.h"
#include "eventually.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_ui_automation.h"
#include "platform/windows/input_hooks_service.h"
#include "platform/windows/input_hooks_slots.h"
#include "settings/paths.h"
#include "poison.h"
#include "test_coordinator_environment.h"
#include "process_slots.h"
#include "audio_service_access.h"
#include "input_hook_access.h"

namespace velloran::testing {

using namespace std::chrono_literals;

GlueFixture::GlueFixture() {
  fixtures::forget_data_folder();
  fixtures::empty_ui_callbacks();
  fixtures::restart_capture_session();
  desktop_.environment().set(std::string(settings::kAppDataDirVariable), data_.string());
  std::filesystem::create_directories(data_);
  microphone_ = audio_.add_device("Desk Microphone", 48000);
}

GlueFixture::~GlueFixture() {
  state_.reset();
  // The coordinator's end joins the recognition threads, which hold the runtime's parts; it goes
  // with the last share of its state, which the event loop may still hold.
  EXPECT_TRUE(fixtures::eventually([&] { return audio_.cpu.use_count() == 1; }));
  fixtures::empty_hook_slots();
  fixtures::restart_capture_session();
  fixtures::forget_data_folder();
}

void GlueFixture::start(GlueOptions options) {
  auto env = fixtures::test_coordinator_environment(data_, support::SystemClock::instance());
  auto file = core::coordinator::SettingsStore::settings_file(desktop_.facilities());
  env.settings_store.validate = file.validate;
  env.settings_store.save = [this, save = file.save](const settings::AppSettings& settings) -> AppResult<void> {
    ++saves_;
    if (refuse_saves_from_ != 0 && saves_ >= refuse_saves_from_)
      return std::unexpected(AppError::settings("disk refused"));
    return save(settings);
  };
  if (options.input_hooks) env.desktop.keyboard = keyboard_;
  env.desktop.windows = std::make_shared<os::sim::SimDesktopWindows>();
  env.desktop.automation = std::make_shared<os::sim::SimUiAutomation>();
  if (options.audio) {
    env.model_locator = audio_.model_locator(data_);
    env.make_audio_service = [this]() {
      return core::audio_service::AudioService::create(audio_.parts(data_, ducker_clock_));
    };
  }
  auto created = core::coordinator::ApplicationCoordinator::create(options.settings, bus_, std::move(env));
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE((*created)->initialize().has_value());
  ASSERT_TRUE((*created)->start_services().has_value());
  if (options.audio) {
    auto registry = (*created)->registry()->lock();
    auto* service = (*registry)->get<core::audio_service::AudioService>();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(fixtures::AudioServiceAccess::wait_for_warmup(*service, 30s));
  }
  state_ = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*created));
}

std::optional<settings::AppSettings> GlueFixture::file_settings() {
  if (!std::filesystem::exists(data_ / settings::kSettingsFileName)) return std::nullopt;
  auto loaded = settings::AppSettings::load(desktop_.environment(), desktop_.process(), desktop_.file_trust());
  EXPECT_TRUE(loaded.has_value());
  return loaded ? std::optional(*loaded) : std::nullopt;
}

settings::AppSettings GlueFixture::memory_settings() { return coordinator().get_settings(); }

platform::windows::HookSharedState& GlueFixture::hook_state() {
  auto registry = coordinator().registry()->lock_ignoring_poison();
  return fixtures::InputHookAccess::shared_state(registry->get<platform::windows::InputHookServiceWindows>()->manager());
}

void GlueFixture::poison_coordinator() { fixtures::poison(*state_); }
void GlueFixture::poison_registry() { fixtures::poison(*coordinator().registry()); }

}  // namespace velloran::testing
