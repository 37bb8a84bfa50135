#include "commands/dispatch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_names.h"
#include "core/coordinator/coordinator.h"
#include "eventually.h"
#include "held_lock.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "root/app_handle_slot.h"
#include "coordinator/coordinator_state.h"
#include "shell_fake_app.h"
#include "os/sim/sim_audio_host.h"
#include "os/sim/sim_desktop.h"
#include "poison.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "support/log_value.h"
#include "temp_dir.h"
#include "test_coordinator_environment.h"
#include "support/log.h"
#include "process_slots.h"

namespace velloran::commands {
namespace {

using framework::Json;

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    auto environment = fixtures::test_coordinator_environment(dir_.path(), clock_);
    environment.settings_store.validate = [](const settings::AppSettings& record) {
      return settings::AppSettings::validate(record);
    };
    environment.settings_store.save = [this](const settings::AppSettings& record) -> AppResult<void> {
      if (save_fails_) return std::unexpected(AppError::settings("disk full"));
      saved_ = record;
      return {};
    };
    auto coordinator = core::coordinator::ApplicationCoordinator::create({}, bus_, std::move(environment));
    EXPECT_TRUE(coordinator.has_value());
    coordinator_ = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*coordinator));

    // The bodies that open the user's files find them in the test's folder.
    desktop_.environment().set(std::string(settings::kAppDataDirVariable), dir_.path().string());
    auto& services = services_;
    services->facilities = desktop_.facilities();
    services->clock = &clock_;
    services->audio_host = std::make_shared<os::sim::SimAudioHost>();
    services->app_data_dir = [this]() -> AppResult<std::filesystem::path> { return dir_.path(); };
    services->diagnostics = std::make_shared<logging::DiagnosticsExporter>(logging::DiagnosticsSources{
        services->app_data_dir, [] { return AppResult<settings::AppSettings>(settings::AppSettings{}); }, clock_, 1,
        std::nullopt});
    services->startup_entry.set = [this](bool enabled) -> Expected<void, std::string> {
      if (entry_refuses_) return std::unexpected(std::string("Access is denied. (os error 5)"));
      entry_ = enabled;
      return {};
    };
    services->startup_entry.is_enabled = [this]() -> Expected<bool, std::string> { return entry_; };
    app_->router().set_invoke_handler(make_invoke_handler(app_, services));
  }

  void manage_state() {
    app_->manage(coordinator_);
    app_->manage(bus_);
  }

  std::shared_ptr<CommandServices> services_ = std::make_shared<CommandServices>();

  framework::Answer call(std::string command, Json args = Json::object()) {
    auto pending = app_->invoke(std::move(command), std::move(args), "main");
    app_->run_tasks();
    return pending.answer();
  }

  std::size_t settings_changed_count() const {
    std::size_t count = 0;
    for (const auto& emission : app_->emissions()) count += emission.event == "settings-changed";
    return count;
  }

  fixtures::TempDir dir_{"commands"};
  fixtures::ManualClock clock_;
  os::sim::SimDesktop desktop_;
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<shell::coordinator::CoordinatorState> coordinator_;
  std::shared_ptr<framework::FakeApp> app_ = std::make_shared<fixtures::ShellFakeApp>();
  std::optional<settings::AppSettings> saved_;
  bool save_fails_ = false;
  bool entry_refuses_ = false;
  bool entry_ = true;
};

TEST_F(DispatchTest, EveryCommandIsTakenAndOtherNamesAreLeftToTheRouter) {
  manage_state();
  for (auto name : kCommandNames) {
    auto answer = call(std::string(name));
    if (!answer) {
      EXPECT_NE(answer.error(), "Command " + std::string(name) + " not found");
    }
  }
  for (const std::string& name : {std::string("get_historx"), std::string("GET_HISTORY"), std::string("get"),
                                  std::string(40, 'g')})
    EXPECT_EQ(call(name), framework::Answer(std::unexpected("Command " + name + " not found")));
}

TEST_F(DispatchTest, TheFirstBadInputInDeclaredOrderDecides) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;  // nullptr: the inputs were accepted
  };
  const Case cases[] = {
      {"add_custom_word", R"({})",
       "invalid args `word` for command `add_custom_word`: command add_custom_word missing required key word"},
      {"set_autopaste", R"({"value":"yes"})",
       "invalid args `value` for command `set_autopaste`: invalid type: string \"yes\", expected a boolean"},
      {"get_history", R"({"limit":-1})", "invalid args `limit` for command `get_history`: invalid value: integer `-1`, expected u64"},
      {"get_history", R"({"limit":2.5})",
       "invalid args `limit` for command `get_history`: invalid type: floating point `2.5`, expected u64"},
      {"get_history", R"({"limit":1e2})",
       "invalid args `limit` for command `get_history`: invalid type: floating point `100.0`, expected u64"},
      {"update_custom_words", R"({"words":["a",5]})",
       "invalid args `words` for command `update_custom_words`: invalid type: integer `5`, expected a string"},
      {"emit_critical_error", R"({"title":"t","message":"m","details":5})",
       "invalid args `details` for command `emit_critical_error`: invalid type: integer `5`, expected a string"},
      {"update_global_hotkey", R"({})",
       "invalid args `newHotkey` for command `update_global_hotkey`: command update_global_hotkey missing required key newHotkey"},
      {"debug_set_missing_permissions", R"({"missing":["mic"]})",
       "debug_set_missing_permissions is only available in debug builds"},
      {"set_autopaste", R"({"value":true,"extra":1})", nullptr},
  };
  manage_state();
  for (const auto& c : cases) {
    auto answer = call(c.command, Json::parse(c.args));
    if (c.error == nullptr)
      EXPECT_TRUE(answer.has_value()) << c.command << " " << c.args;
    else
      EXPECT_EQ(answer, framework::Answer(std::unexpected(std::string(c.error)))) << c.command << " " << c.args;
  }
}

TEST_F(DispatchTest, HideOverlayQueuesTheHideOfTheStoredApplication) {
  fixtures::empty_slot(shell::app_handle_slot());
  EXPECT_EQ(call("hide_overlay"), framework::Answer(std::unexpected(std::string("App handle not initialized"))));
  framework::WindowOptions overlay;
  overlay.label = "overlay";
  ASSERT_TRUE(app_->create_window(overlay).has_value());
  **shell::app_handle_slot().lock() = app_;
  EXPECT_EQ(call("hide_overlay"), framework::Answer(Json(nullptr)));
  app_->run_pending();
  EXPECT_FALSE(app_->window("overlay")->visible());
  EXPECT_EQ(app_->emissions().back().event, "hide-overlay");
  fixtures::empty_slot(shell::app_handle_slot());
}

TEST_F(DispatchTest, AnUnregisteredStateIsReportedByItsFieldName) {
  auto answer = call("get_settings");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().rfind("state not managed for field `coordinatorState` on command `get_settings`.", 0), 0u);
}

TEST_F(DispatchTest, AnAsynchronousCommandDecodesItsInputsWhenItsTaskRuns) {
  manage_state();
  auto pending = app_->invoke("download_model", Json{{"modelId", "Small"}, {"filename", "x.bin"}}, "main");
  EXPECT_FALSE(pending.answered());
  app_->run_tasks();
  EXPECT_EQ(pending.answer(),
            framework::Answer(std::unexpected(std::string(
                "invalid args `url` for command `download_model`: command download_model missing required key url"))));
}

// The task runs on a thread of its own, where an escaping exception would end the process.
TEST_F(DispatchTest, AnAsynchronousBodyThatThrowsFailsItsCall) {
  manage_state();
  services_->updates.make_updater = [](const framework::AppHandle&) -> Expected<UpdateCheck, std::string> {
    throw std::runtime_error("updater exploded");
  };
  EXPECT_EQ(call("check_for_updates_now"), framework::Answer(std::unexpected(std::string("updater exploded"))));
}

TEST_F(DispatchTest, UpdateSettingRefusesBadValuesWithoutStoringOrTelling) {
  struct Case {
    const char* key;
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"Hotkey", R"("a")", "Unknown setting key: Hotkey"},
      {"selected_model", R"("small")", "Unknown setting key: selected_model"},
      {"lite_mode", R"("yes")", "Invalid value type for lite_mode"},
      {"selected_language", "null", "Invalid value type for selected_language"},
      {"history_retention_days", "30.0", "Invalid value type for history_retention_days"},
      {"history_retention_days", "-3", "Invalid value type for history_retention_days"},
      {"history_retention_days", "0", "history_retention_days must be between 1 and 365"},
      {"audio_feedback_volume", "1.01", "audio_feedback_volume must be between 0.0 and 1.0"},
      {"silence_gate_level", "100.5", "silence_gate_level must be between 0 and 100"},
      {"paste_method", R"("paste")", "Invalid paste method: paste"},
      {"recording_mode", R"("Hold")", "Invalid recording mode: Hold"},
      {"hotkey", R"("   ")", "Hotkey cannot be empty"},
      {"overlay_position", R"({"x":1.5,"y":0})", "Invalid custom overlay position format"},
      {"overlay_position", R"({"x":4294967296,"y":0})", "Invalid custom overlay position format"},
      {"overlay_position", R"("left")", "Invalid overlay position: left"},
      {"overlay_position", R"("custom")", "Invalid overlay position: custom"},
      {"overlay_position", R"("topcenter")", "Invalid overlay position: topcenter"},
      {"logging_level", R"("warning")", "Invalid logging level: warning"},
  };
  manage_state();
  for (const auto& c : cases) {
    auto answer = call("update_setting", Json{{"key", c.key}, {"value", Json::parse(c.value)}});
    EXPECT_EQ(answer, framework::Answer(std::unexpected(std::string(c.error)))) << c.key << " " << c.value;
  }
  EXPECT_FALSE(saved_.has_value());
  EXPECT_EQ(settings_changed_count(), 0u);
}

// The value is logged before it is checked, so a page's oversized value must not reach the log whole.
TEST_F(DispatchTest, UpdateSettingLogsAValueOfAnySizeBounded) {
  manage_state();
  fixtures::ScopedLogCapture capture(log::Level::Info);
  const std::string huge(20 << 20, 'x');
  // A key it takes has its value logged; one it does not, only its key.
  for (const std::string& key : {huge, std::string("model_path")}) {
    auto answer = call("update_setting", Json{{"key", key}, {"value", huge}});
    EXPECT_FALSE(answer);
  }
  std::size_t logged = 0;
  for (const auto& record : capture->records()) logged += record.message.size();
  EXPECT_LT(logged, 64u * 1024) << "the log took the value whole";
}

// Page values of any size are logged bounded by every command that logs them (change_binding,
// which needs the hook, is tested with it).
TEST_F(DispatchTest, PageValuesOfAnySizeAreLoggedBounded) {
  const std::string huge(4 << 20, 'x');
  const std::pair<const char*, Json> cases[] = {
      {"emit_critical_error", Json{{"title", huge}, {"message", huge}, {"details", huge}}},
      {"emit_notification", Json{{"level", "warning"}, {"title", huge}, {"message", huge}}},
      {"add_custom_word", Json{{"word", huge}}},
      {"add_custom_word", Json{{"word", "a" + std::string(4 << 20, ' ') + "b"}}},
      {"remove_custom_word", Json{{"word", huge}}},
      {"set_selected_model", Json{{"model", huge}}},
  };
  manage_state();
  for (const auto& [command, args] : cases) {
    fixtures::ScopedLogCapture capture(log::Level::Trace);
    (void)call(command, args);
    for (const auto& record : capture->records())
      EXPECT_LT(record.message.size(), 16u * 1024) << command << " logged " << record.message.substr(0, 80);
  }
}

// A page's value is bounded and checked before it is stored: the refusal names the field and
// why (echoing at most a bounded part of the value), nothing is stored or told, and no log record
// grows with the value.
TEST_F(DispatchTest, OversizedAndMalformedValuesAreRefusedBoundedAndNotStored) {
  const std::string huge(2 << 20, 'x');
  const std::string echoed = fmt::format("{}", support::log_value(huge));
  const std::string refused = "Failed to update settings: Settings error: ";
  const auto setting = [](std::string key, Json value) { return Json{{"key", std::move(key)}, {"value", std::move(value)}}; };
  const auto record = [](Json members) { return Json{{"settings", std::move(members)}}; };
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"update_setting", setting("hotkey", huge), "Hotkey cannot exceed 100 characters"},
      {"update_setting", setting("hotkey", "NoSuchKey+Banana"), "Invalid hotkey: NoSuchKey+Banana"},
      {"update_setting", setting("hotkey", " Banana "), "Invalid hotkey:  Banana "},
      {"update_setting", setting("selected_microphone", huge), refused + "Selected microphone cannot exceed 1024 characters"},
      {"update_setting", setting("selected_output_device", huge),
       refused + "Selected output device cannot exceed 1024 characters"},
      {"update_setting", setting("model_path", huge), refused + "Model path cannot exceed 32767 characters"},
      {"update_setting", setting("selected_language", huge), refused + "Selected language cannot exceed 32 characters"},
      {"update_setting", setting("selected_language", std::string(33, 'e')),
       refused + "Selected language cannot exceed 32 characters"},
      {"update_setting", setting("paste_method", huge), "Invalid paste method: " + echoed},
      {"update_setting", setting("recording_mode", huge), "Invalid recording mode: " + echoed},
      {"update_setting", setting("overlay_position", huge), "Invalid overlay position: " + echoed},
      {"update_setting", setting(huge, true), "Unknown setting key: " + echoed},
      {"update_setting", setting("overlay_position", Json{{"x", std::int64_t{1} << 40}, {"y", 0}}),
       "Invalid custom overlay position format"},
      {"update_setting", setting("overlay_position", Json{{"x", std::int64_t{-1} << 40}, {"y", 0}}),
       "Invalid custom overlay position format"},
      {"save_settings", record({{"hotkey", huge}}), refused + "Hotkey cannot exceed 100 characters"},
      {"save_settings", record({{"hotkey", "NoSuchKey+Banana"}}), refused + "Invalid hotkey: NoSuchKey+Banana"},
      {"save_settings", record({{"selected_microphone", huge}}), refused + "Selected microphone cannot exceed 1024 characters"},
      {"save_settings", record({{"selected_language", huge}}), refused + "Selected language cannot exceed 32 characters"},
      {"save_settings", record({{"custom_words", std::vector<std::string>(1001, "w")}}),
       refused + "Custom words cannot exceed 1000 words"},
      {"save_settings", record({{"custom_words", {"fine", huge}}}), refused + "Custom word cannot exceed 50 characters"},
  };
  manage_state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump().substr(0, 120));
    fixtures::ScopedLogCapture capture(log::Level::Trace);
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer, framework::Answer(std::unexpected(c.error)));
    for (const auto& logged : capture->records())
      EXPECT_LT(logged.message.size(), 16u * 1024) << "logged " << logged.message.substr(0, 80);
  }
  EXPECT_FALSE(saved_.has_value());
  EXPECT_EQ(settings_changed_count(), 0u);

  // The longest values inside the bounds, and a hotkey with spaces around it, are taken as sent.
  const std::pair<const char*, std::string> accepted[] = {
      {"hotkey", " Ctrl+Shift+Space "},
      {"selected_microphone", std::string(1024, 'm')},
      {"selected_language", std::string(32, 'e')},
  };
  for (const auto& [key, value] : accepted) {
    ASSERT_EQ(call("update_setting", setting(key, value)), framework::Answer(Json(nullptr))) << key;
    EXPECT_EQ(Json::parse(settings::AppSettings::to_page_json(*saved_)).at(key), value);
  }
}

TEST_F(DispatchTest, AnAcceptedSettingIsStoredAndAnnouncedOnce) {
  struct Case {
    const char* key;
    const char* value;
    bool (*holds)(const settings::AppSettings&);
  };
  const Case cases[] = {
      {"start_hidden", "true", [](const settings::AppSettings& s) { return s.start_hidden && s.lite_mode; }},
      {"lite_mode", "false", [](const settings::AppSettings& s) { return !s.start_hidden && !s.lite_mode; }},
      {"paste_method", R"("CtrlV")", [](const settings::AppSettings& s) { return s.paste_method == settings::PasteMethod::CtrlV; }},
      {"recording_mode", R"("PUSHTOTAL\u212A")",
       [](const settings::AppSettings& s) { return s.recording_mode == settings::RecordingMode::PushToTalk; }},
      {"clipboard_handling", R"("CopyToClipboard")",
       [](const settings::AppSettings& s) { return s.clipboard_handling == settings::ClipboardHandling::CopyToClipboard; }},
      {"model_unload_timeout", R"("thirtyminutes")",
       [](const settings::AppSettings& s) { return s.model_unload_timeout == settings::ModelUnloadTimeout::ThirtyMinutes; }},
      {"hardware_acceleration_mode", R"("CPU_ONLY")",
       [](const settings::AppSettings& s) { return s.hardware_acceleration_mode == settings::HardwareAccelerationMode::CpuOnly; }},
      {"overlay_position", R"("Bottom_Center")",
       [](const settings::AppSettings& s) { return s.overlay_position.kind == settings::OverlayPosition::Kind::BottomCenter; }},
      {"audio_feedback_volume", "1", [](const settings::AppSettings& s) { return s.audio_feedback_volume == 1.0f; }},
      {"selected_microphone", "null", [](const settings::AppSettings& s) { return !s.selected_microphone; }},
      {"model_path", R"("/m/ggml-large-v3-turbo-q5_0.bin")",
       [](const settings::AppSettings& s) { return s.selected_model == settings::WhisperModel::Turbo; }},
      {"overlay_position", R"({"x":-20,"y":30})",
       [](const settings::AppSettings& s) { return s.overlay_position == settings::OverlayPosition::custom(-20, 30); }},
  };
  manage_state();
  for (const auto& c : cases) {
    const auto before = settings_changed_count();
    auto answer = call("update_setting", Json{{"key", c.key}, {"value", Json::parse(c.value)}});
    ASSERT_EQ(answer, framework::Answer(Json(nullptr))) << c.key;
    ASSERT_TRUE(saved_.has_value());
    EXPECT_TRUE(c.holds(*saved_)) << c.key;
    EXPECT_EQ(settings_changed_count(), before + 1) << c.key;
    EXPECT_EQ(app_->emissions().back().payload, Json::parse(settings::AppSettings::to_page_json(*saved_)));
  }
}

TEST_F(DispatchTest, ACustomPositionOutsideTheScreenRangeFailsInTheCoordinator) {
  manage_state();
  auto answer = call("update_setting", Json{{"key", "overlay_position"}, {"value", Json{{"x", 20000}, {"y", 0}}}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().rfind("Failed to update settings: ", 0), 0u);
  EXPECT_EQ(settings_changed_count(), 0u);
}

TEST_F(DispatchTest, TheStartupEntryGoesBackWhenTheRecordCannotBeSaved) {
  manage_state();
  entry_ = true;
  save_fails_ = true;
  auto answer = call("update_setting", Json{{"key", "autostart"}, {"value", false}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().rfind("Failed to update settings: ", 0), 0u);
  EXPECT_TRUE(entry_);

  save_fails_ = false;
  entry_refuses_ = true;
  EXPECT_EQ(call("update_setting", Json{{"key", "autostart"}, {"value", false}}),
            framework::Answer(std::unexpected(std::string("Access is denied. (os error 5)"))));
  EXPECT_FALSE(saved_.has_value());
}

TEST_F(DispatchTest, AFailedEmissionKeepsTheChange) {
  manage_state();
  app_->fail("emit", "no pages");
  auto answer = call("update_setting", Json{{"key", "check_updates"}, {"value", false}});
  EXPECT_EQ(answer, framework::Answer(std::unexpected(std::string("Failed to emit settings-changed event: no pages"))));
  ASSERT_TRUE(saved_.has_value());
  EXPECT_FALSE(saved_->check_updates);
}

TEST_F(DispatchTest, APoisonedCoordinatorLockStillServesTheSettings) {
  manage_state();
  fixtures::poison(*coordinator_);
  EXPECT_TRUE(call("get_settings").has_value());
}

TEST_F(DispatchTest, SmallCommandsAnswerTheirFixedValues) {
  manage_state();
  EXPECT_EQ(call("get_platform"), framework::Answer(Json("windows")));
  EXPECT_EQ(call("check_permissions"), framework::Answer(Json::array()));
  EXPECT_EQ(call("request_microphone_permission"), framework::Answer(Json(nullptr)));
  EXPECT_EQ(call("get_autostart_enabled"), framework::Answer(Json(true)));
  EXPECT_EQ(call("get_runtime_state"),
            framework::Answer(Json::parse(R"({"is_recording":false,"is_processing":false,"hotkey_press_count":0})")));
  EXPECT_EQ(call("cancel_recording"), framework::Answer(Json(nullptr)));
}

#if defined(VELLORAN_CHECKS)
class DispatchDeathTest : public DispatchTest {};

// The calling thread of a page call is the main thread; a body that runs there, reached from
// another, would do the main thread's work beside it.
TEST_F(DispatchDeathTest, ABodyForTheMainThreadCalledFromAnotherAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  manage_state();
  EXPECT_DEATH(std::thread([&] { (void)app_->invoke("get_platform", Json::object(), "main"); }).join(),
               "main-thread work runs on another thread");
  EXPECT_EQ(call("get_platform"), framework::Answer(Json("windows")));
}
#endif

// A stop holds the coordinator lock for the whole recognition: a body that took it on the
// calling (main) thread froze every window for as long.
TEST_F(DispatchTest, NoCommandWaitsForTheCoordinatorLockOnTheCallingThread) {
  manage_state();
  for (auto name : kCommandNames) {
    std::optional<framework::FakeCall> pending;
    {
      fixtures::HeldLock held(*coordinator_);
      pending = app_->invoke(std::string(name), Json::object(), "main");
      EXPECT_TRUE(held.let_go()) << name << " waited for the coordinator lock on the calling thread";
    }
    app_->run_tasks();
    EXPECT_TRUE(pending->answered()) << name;
  }
}

// The tasks may start in any order; the page's calls still take effect in the order it made them.
TEST_F(DispatchTest, CoordinatorCommandsTakeEffectInTheOrderOfTheCalls) {
  manage_state();
  std::vector<int> days(20);
  std::iota(days.begin(), days.end(), 1);
  std::vector<framework::FakeCall> calls;
  for (int value : days)
    calls.push_back(app_->invoke("update_setting", Json{{"key", "history_retention_days"}, {"value", value}}, "main"));
  auto tasks = app_->take_tasks();
  ASSERT_EQ(tasks.size(), days.size());
  {
    // They meet at the coordinator lock, which a stop holds meanwhile.
    fixtures::HeldLock held(*coordinator_);
    std::vector<std::jthread> workers;
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) workers.emplace_back(std::move(*task));
    held.let_go();
  }
  for (const auto& call : calls) EXPECT_EQ(call.answer(), framework::Answer(Json(nullptr)));
  ASSERT_TRUE(saved_.has_value());
  EXPECT_EQ(saved_->history_retention_days, days.back());
}

// A task the runtime could not start is dropped without running: its turn passes on.
TEST_F(DispatchTest, ACoordinatorCommandWhoseTaskNeverRunsHoldsNoLaterOneUp) {
  manage_state();
  auto dropped = app_->invoke("get_settings", Json::object(), "main");
  auto later = app_->invoke("get_settings", Json::object(), "main");
  auto tasks = app_->take_tasks();
  ASSERT_EQ(tasks.size(), 2u);
  tasks[0] = nullptr;
  std::jthread worker(std::move(tasks[1]));
  EXPECT_TRUE(fixtures::eventually([&] { return later.answered(); }, std::chrono::seconds(30)));
  EXPECT_EQ(dropped.answer(),
            framework::Answer(std::unexpected(std::string("Command get_settings ended without an answer"))));
}

}  // namespace
}  // namespace velloran::commands
