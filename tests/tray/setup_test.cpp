#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "core/coordinator/coordinator.h"
#include "root/app_handle_slot.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "core/ui_callback.h"
#include "coordinator/hotkey_runtime_ready.h"
#include "os/sim/sim_desktop.h"
#include "platform/windows/autostart.h"
#include "settings/paths.h"
#include "setup/setup_hook.h"
#include "whole_file_bytes.h"
#include "window_policy/window_policy.h"
#include "support/expected.h"
#include "support/utf16.h"
#include "test_coordinator_environment.h"
#include "tray_fixture.h"
#include "process_slots.h"

namespace velloran::testing {
namespace {

using log::Level;
using shell::setup::SetupEnvironment;

const std::string kRun(os::kRunKey);
constexpr std::string_view kRoot = "shell";

class SetupTest : public TrayFixture {
 protected:
  SetupTest() {
    desktop_.environment().set(std::string(settings::kAppDataDirVariable), dir_.path().string());
    desktop_.registry().create_key(kRun);
    desktop_.process().set_current_exe(std::filesystem::path("/opt/velloran/velloran"));
  }
  ~SetupTest() override {
    threads_.clear();
    // The installed callbacks and the stored handle hold the application.
    fixtures::empty_ui_callbacks();
    fixtures::empty_slot(shell::app_handle_slot());
    fixtures::empty_slot(shell::window_policy::onboarding_window_slot());
  }

  SetupEnvironment setup_environment() {
    SetupEnvironment environment;
    environment.load_settings = [this] {
      return settings::load_settings_at_start(desktop_.environment(), desktop_.process(), desktop_.file_trust());
    };
    environment.init_log_files = [] { return Expected<void, std::string>(); };
    environment.create_coordinator = [this](settings::AppSettings settings, std::shared_ptr<bus::EventBus> bus) {
      auto env = fixtures::test_coordinator_environment(dir_.path(), support::SystemClock::instance());
      env.desktop.keyboard = keyboard_;
      return core::coordinator::ApplicationCoordinator::create(std::move(settings), std::move(bus), std::move(env));
    };
    environment.facilities = desktop_.facilities();
    environment.tray = environment_for_tray();
    environment.start_thread = [this](support::StoppableThreads&, shell::coordinator::LoopBody task) {
      threads_.push_back(std::move(task));
      return true;
    };
    return environment;
  }
  shell::tray::TrayEnvironment environment_for_tray() { return environment(); }

  void write_settings(bool onboarding_completed, bool start_hidden, bool autostart = false) {
    settings::AppSettings record;
    record.onboarding_completed = onboarding_completed;
    record.start_hidden = start_hidden;
    record.autostart = autostart;
    ASSERT_TRUE(settings::AppSettings::save(record, desktop_.environment(), desktop_.process(), desktop_.file_trust()));
  }

  Expected<void, std::string> run_setup(SetupEnvironment environment) {
    return shell::setup::setup_hook(app_, bus_, std::move(environment));
  }
  Expected<void, std::string> run_setup() { return run_setup(setup_environment()); }

  std::optional<std::string> run_value(const std::string& name) {
    auto data = desktop_.registry().data(kRun, name);
    if (!data) return std::nullopt;
    return support::utf16_to_utf8_lossy(std::get<os::RegistryString>(*data).units);
  }

  os::sim::SimDesktop desktop_;
  std::vector<shell::coordinator::LoopBody> threads_;
};

TEST_F(SetupTest, AFullSetupRegistersStateWindowsTrayAndTheLoopThread) {
  write_settings(true, true);
  ASSERT_TRUE(run_setup());
  EXPECT_EQ(app_->state<bus::EventBus>(), bus_);
  auto coordinator = app_->state<shell::coordinator::CoordinatorState>();
  ASSERT_NE(coordinator, nullptr);
  EXPECT_TRUE(shell::coordinator::hotkey_runtime_ready());
  EXPECT_TRUE(shell::coordinator::is_hotkey_runtime_ready(coordinator));
  EXPECT_NE(app_->tray("main"), nullptr);
  EXPECT_EQ(threads_.size(), 1u);

  auto tooltip = app_->window("tooltip");
  ASSERT_NE(tooltip, nullptr);
  const auto& options = tooltip->options();
  EXPECT_EQ(options.url, "tooltip.html");
  EXPECT_EQ(options.title, "Tooltip");
  EXPECT_EQ(options.inner_size.width, 116);
  EXPECT_EQ(options.inner_size.height, 40);
  EXPECT_FALSE(options.visible || options.resizable || options.maximizable || options.decorations || options.shadow ||
               options.focused);
  EXPECT_TRUE(options.transparent && options.always_on_top && options.skip_taskbar);
  EXPECT_EQ(tooltip->calls().back(), (framework::WindowCall{"set_ignore_cursor_events", true}));
  EXPECT_TRUE(logs_->contains(Level::Info, "Application setup completed"));
  EXPECT_EQ(*shell::app_handle_slot().lock_ignoring_poison(), std::optional<framework::AppHandle>(app_));
  shell::coordinator::hotkey_runtime_ready() = false;
}

TEST_F(SetupTest, TheCoreReportsReachThePagesThroughTheInstalledCallbacks) {
  write_settings(true, true);
  ASSERT_TRUE(run_setup());
  core::emit_ui_state(core::UiState::HistoryUpdated);
  core::report_audio_level(0.5f);
  std::vector<std::string> events;
  for (const auto& emission : app_->emissions()) events.push_back(emission.event);
  EXPECT_NE(std::find(events.begin(), events.end(), "history-updated"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "mic-level"), events.end());
  shell::coordinator::hotkey_runtime_ready() = false;
}

struct DecisionRow {
  std::string name;
  std::optional<std::string> file;
  std::string decision_line;
  std::string loaded_line;
  // The window shown at the end of setup; empty for none.
  std::string shown;
};

class StartupDecisionTest : public SetupTest, public ::testing::WithParamInterface<DecisionRow> {};

TEST_P(StartupDecisionTest, TheFirstWindowFollowsTheSettingsFile) {
  const auto& row = GetParam();
  if (row.file) {
    std::ofstream(dir_.path() / settings::kSettingsFileName) << *row.file;
  }
  ASSERT_TRUE(run_setup());
  EXPECT_TRUE(logs_->contains(Level::Info, row.loaded_line));
  EXPECT_TRUE(logs_->contains(Level::Info, row.decision_line));
  for (const char* label : {"onboarding", "settings"}) {
    auto window = app_->window(label);
    const bool shown = window && window->is_visible().value_or(false);
    EXPECT_EQ(shown, row.shown == label) << label;
  }
  shell::coordinator::hotkey_runtime_ready() = false;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartupDecisionTest,
    ::testing::Values(
        DecisionRow{"FirstStart", std::nullopt, "Startup Decision: SHOW ONBOARDING",
                    "Startup Settings Loaded: onboarding_completed=false, start_hidden=true", "onboarding"},
        DecisionRow{"StartHidden", R"({"onboarding_completed": true, "start_hidden": true})",
                    "Startup Decision: START HIDDEN (Reason: start_hidden=true, onboarding_completed=true)",
                    "Startup Settings Loaded: onboarding_completed=true, start_hidden=true", ""},
        DecisionRow{"ShowSettings", R"({"onboarding_completed": true, "start_hidden": false})",
                    "Startup Decision: SHOW SETTINGS (Reason: start_hidden=false, onboarding_completed=true) "
                    "[deferred until hotkeys are ready]",
                    "Startup Settings Loaded: onboarding_completed=true, start_hidden=false", "settings"},
        DecisionRow{"CorruptFile", "{not json", "Startup Decision: SHOW ONBOARDING",
                    "Startup Settings Loaded: onboarding_completed=false, start_hidden=true", "onboarding"}),
    [](const auto& info) { return info.param.name; });

struct FailureRow {
  std::string name;
  std::function<void(SetupEnvironment&)> break_step;
  std::string text;
  std::string title;
  std::string message;
};

class CoordinatorFailureTest : public SetupTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(CoordinatorFailureTest, EndsSetupWithACriticalErrorAndNoLoopThread) {
  const auto& row = GetParam();
  auto environment = setup_environment();
  row.break_step(environment);
  auto result = run_setup(std::move(environment));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Settings error: refused");
  EXPECT_TRUE(logs_->contains(Level::Error, row.text));
  ASSERT_FALSE(app_->emissions().empty());
  const auto last = app_->emissions().back();
  EXPECT_EQ(last.event, "critical-error");
  EXPECT_EQ(last.payload, (framework::Json{{"title", row.title}, {"message", row.message}, {"details", row.text}}));
  EXPECT_TRUE(threads_.empty());
  EXPECT_EQ(app_->state<shell::coordinator::CoordinatorState>(), nullptr);
}

AppError refused() { return AppError::settings("refused"); }

INSTANTIATE_TEST_SUITE_P(
    Rows, CoordinatorFailureTest,
    ::testing::Values(
        FailureRow{"Create",
                   [](SetupEnvironment& e) {
                     e.create_coordinator = [](auto, auto) -> AppResult<std::unique_ptr<core::coordinator::ApplicationCoordinator>> {
                       return std::unexpected(refused());
                     };
                   },
                   "Failed to create ApplicationCoordinator: Settings error: refused", "Initialization Error",
                   "Velloran failed to start. Please restart the application."},
        FailureRow{"Initialize",
                   [](SetupEnvironment& e) {
                     e.initialize_coordinator = [](auto&) -> AppResult<void> { return std::unexpected(refused()); };
                   },
                   "Failed to initialize ApplicationCoordinator: Settings error: refused", "Initialization Error",
                   "Velloran failed to initialize services. Please restart the application."},
        FailureRow{"StartServices",
                   [](SetupEnvironment& e) {
                     e.start_services = [](auto&) -> AppResult<void> { return std::unexpected(refused()); };
                   },
                   "Failed to start ApplicationCoordinator services: Settings error: refused", "Service Startup Error",
                   "Velloran failed to start services. ESC cancellation may not work."}),
    [](const auto& info) { return info.param.name; });

TEST_F(SetupTest, FailingOptionalStepsAreLoggedAndSkipped) {
  app_->fail("create_window", "no display");
  app_->fail("create_tray", "no notification area");
  auto environment = setup_environment();
  environment.init_log_files = [] { return Expected<void, std::string>(std::unexpected("read-only folder")); };
  environment.load_settings = [] { return AppResult<settings::SettingsLoad>(std::unexpected(AppError::settings("no data folder"))); };
  ASSERT_TRUE(run_setup(std::move(environment)));
  for (const char* line : {"Failed to initialize logging: read-only folder",
                           "Failed to load settings for startup check: Settings error: no data folder",
                           "Failed to create tooltip window: no display", "Failed to setup tray: no notification area",
                           "Failed to load settings: Settings error: no data folder"})
    EXPECT_TRUE(logs_->contains(Level::Error, line)) << line;
  EXPECT_TRUE(logs_->contains(Level::Info, "Using default settings as fallback"));
  EXPECT_EQ(threads_.size(), 1u);
  shell::coordinator::hotkey_runtime_ready() = false;
}

TEST_F(SetupTest, AThreadThatCannotStartStopsSetup) {
  auto environment = setup_environment();
  environment.start_thread = [](support::StoppableThreads&, shell::coordinator::LoopBody) { return false; };
  EXPECT_EQ(run_setup(std::move(environment)), std::unexpected(std::string("failed to spawn thread")));
  shell::coordinator::hotkey_runtime_ready() = false;
}

struct AutostartRow {
  std::string name;
  bool setting;
  std::optional<std::string> velloran_value;
  std::optional<std::string> legacy_value;
  bool repaired;
  std::string repair_line;
};

class AutostartRepairTest : public SetupTest, public ::testing::WithParamInterface<AutostartRow> {};

TEST_P(AutostartRepairTest, RepairsOnlyWhatTheSettingWants) {
  const auto& row = GetParam();
  write_settings(true, true, row.setting);
  if (row.velloran_value) desktop_.registry().set(kRun, "Velloran", *row.velloran_value);
  if (row.legacy_value) desktop_.registry().set(kRun, "Marvolen", *row.legacy_value);
  ASSERT_TRUE(run_setup());
  if (row.repaired) {
    EXPECT_EQ(run_value("Velloran"), "\"/opt/velloran/velloran\"");
    EXPECT_EQ(run_value("Marvolen"), std::nullopt);
    EXPECT_TRUE(logs_->contains(Level::Info, row.repair_line));
  } else {
    EXPECT_EQ(run_value("Velloran"), row.velloran_value);
    const auto info = logs_->messages(Level::Info, kRoot);
    EXPECT_TRUE(std::none_of(info.begin(), info.end(), [](const std::string& m) { return m.starts_with("Repairing"); }));
  }
  shell::coordinator::hotkey_runtime_ready() = false;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AutostartRepairTest,
    ::testing::Values(
        AutostartRow{"OnMissing", true, std::nullopt, std::nullopt, true,
                     "Repairing Windows autostart registration (enabled=false, path_matches_current_exe=false, "
                     "legacy=false)"},
        AutostartRow{"OnOtherPath", true, "\"/old/place/velloran\"", std::nullopt, true,
                     "Repairing Windows autostart registration (enabled=true, path_matches_current_exe=false, "
                     "legacy=false)"},
        AutostartRow{"OnLegacy", true, std::nullopt, "\"/opt/velloran/velloran\"", true,
                     "Repairing Windows autostart registration (enabled=true, path_matches_current_exe=true, "
                     "legacy=true)"},
        AutostartRow{"OffWithValue", false, "\"/old/place/velloran\"", std::nullopt, false, ""},
        AutostartRow{"OnAndCurrent", true, "\"/opt/velloran/velloran\"", std::nullopt, false, ""}),
    [](const auto& info) { return info.param.name; });

// A settings file that cannot be used at start (unparsable, too large, or not to be read at all):
// the defaults take over, but the start-up entry stays as the system has it, on this start and on
// the next (which reads the restored file), and the user is told once what became of the old
// file. One that cannot be moved aside, or read, stays where it is.
struct BrokenSettingsRow {
  std::string name;
  bool entry_on;
  std::string bytes;
  bool kept_aside_blocked;  // a folder already stands at settings.json.corrupt
  bool fifo = false;        // a named pipe with nothing at its other end, where the bytes are not written
  std::string unreadable;   // why it cannot be read; empty when it can
  friend void PrintTo(const BrokenSettingsRow& row, std::ostream* out) { *out << row.name; }
};

class BrokenSettingsTest : public SetupTest, public ::testing::WithParamInterface<BrokenSettingsRow> {};

TEST_P(BrokenSettingsTest, LeaveTheStartupEntryAsItIsAndAreToldOnce) {
  const auto& row = GetParam();
  const std::string registered = "\"/opt/velloran/velloran\"";
  auto toasts = std::make_shared<os::sim::SimToastNotifier>();
  notifications::set_toast_notifier(toasts);
  if (row.entry_on) desktop_.registry().set(kRun, "Velloran", registered);
  const auto file = dir_.path() / settings::kSettingsFileName;
  const auto kept = std::filesystem::path(file) += ".corrupt";
  if (row.kept_aside_blocked) std::filesystem::create_directories(kept / "occupied");
  if (row.fifo)
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  else
    std::ofstream(file, std::ios::binary) << row.bytes;

  ASSERT_TRUE(run_setup());
  shell::coordinator::hotkey_runtime_ready() = false;
  EXPECT_EQ(run_value("Velloran"), row.entry_on ? std::optional(registered) : std::nullopt);
  auto coordinator = app_->state<shell::coordinator::CoordinatorState>();
  ASSERT_NE(coordinator, nullptr);
  EXPECT_EQ((*coordinator->lock_ignoring_poison())->get_settings().autostart, row.entry_on);

  const auto shown = toasts->shown();
  ASSERT_EQ(shown.size(), 1u);
  if (!row.unreadable.empty()) {
    EXPECT_EQ(row.fifo, std::filesystem::is_fifo(file));
    if (!row.fifo) {
      EXPECT_TRUE(fixtures::file_text(file) == row.bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(shown.front().message, "Settings could not be read and the defaults are in use. The file " + file.string() +
                                         " cannot be read (" + row.unreadable + "); it stays as it is.");
  } else if (row.kept_aside_blocked) {
    EXPECT_TRUE(fixtures::file_text(file) == row.bytes);
    EXPECT_EQ(shown.front().message, "Settings could not be read and the defaults are in use. The file " + file.string() +
                                         " could not be moved aside; it stays as it is until a setting is changed.");
  } else {
    auto restored = settings::AppSettings::load(desktop_.environment(), desktop_.process(), desktop_.file_trust());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->autostart, row.entry_on);
    EXPECT_TRUE(fixtures::file_text(kept) == row.bytes);
    EXPECT_EQ(shown.front().message,
              "Settings could not be read and were reset to the defaults. The old file was kept as " + kept.string() + ".");
  }
  notifications::set_toast_notifier(nullptr);
}

const std::string kUnparsable = "{\"autostart\": false, broken";
const std::string kOversized(16 * 1024 * 1024 + 1, ' ');
const std::string kUtf16("\xFF\xFE{\0\"\0}\0", 8);

INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenSettingsTest,
    ::testing::Values(BrokenSettingsRow{"UnparsableOn", true, kUnparsable, false, false, ""},
                      BrokenSettingsRow{"UnparsableOff", false, kUnparsable, false, false, ""},
                      BrokenSettingsRow{"OversizedOn", true, kOversized, false, false, ""},
                      BrokenSettingsRow{"OversizedOff", false, kOversized, false, false, ""},
                      BrokenSettingsRow{"StuckOn", true, kUnparsable, true, false, ""},
                      BrokenSettingsRow{"StuckOff", false, kUnparsable, true, false, ""},
                      BrokenSettingsRow{"NamedPipeOn", true, "", false, true, "Not a regular file but a named pipe"},
                      BrokenSettingsRow{"NamedPipeOff", false, "", false, true, "Not a regular file but a named pipe"},
                      BrokenSettingsRow{"NotUtf8On", true, kUtf16, false, false, "stream did not contain valid UTF-8"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloran::testing
