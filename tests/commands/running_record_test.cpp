// The coordinator's record is what runs: the commands read and edit it, never what settings.json
// happens to hold, and a change the file cannot take leaves everything as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "commands/settings_commands.h"
#include "content_fixture.h"
#include "whole_file_bytes.h"
#include "zip_entry.h"

namespace velloran::commands {
namespace {

namespace fs = std::filesystem;
using framework::Answer;
using framework::Json;
using Words = std::vector<std::string>;

std::string text_of(const Answer& answer) { return answer ? answer->dump() : "error: " + answer.error(); }

class RunningRecordTest : public ContentFixture {
 protected:
  fs::path file() const { return data_dir() / settings::kSettingsFileName; }

  // A record far from the defaults, in force and in a new file.
  settings::AppSettings run_with_own_settings() {
    fs::remove(file());
    settings::AppSettings record;
    record.hotkey = "Ctrl+Alt+K";
    record.onboarding_completed = true;
    record.auto_paste = false;
    record.selected_language = "de";
    record.custom_words = {"Kubernetes", "Velloran"};
    run_with(record);
    return record;
  }
};

// The user's file went missing or turned unreadable while the program runs: the load gives the
// defaults, which must never become the source of an edit.
TEST_F(RunningRecordTest, VocabularyCommandsWorkOnTheRunningRecordWhateverTheFileHolds) {
  struct FileState {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* write_failure;  // what an edit answers when the file cannot take it; nullptr: it can
  };
  const FileState states[] = {
      {"missing", [](const fs::path& path) { fs::remove(path); }, nullptr},
      {"not UTF-8",
       [](const fs::path& path) {
         std::ofstream(path, std::ios::binary) << "{\"hotkey\": \"Ctrl+\xe9\", \"onboarding_completed\": false}";
       },
       nullptr},
      {"a dangling link",
       [](const fs::path& path) {
         fs::remove(path);
         fs::create_symlink(path.parent_path() / "gone" / "settings.json", path);
       },
       "Failed to save settings: Settings error: Failed to write settings file: Not a regular file but a symbolic link"},
  };
  struct Command {
    const char* name;
    Json args;
    Words words;  // in the running record afterwards
    bool edits;
  };
  const Command commands[] = {
      {"add_custom_word", {{"word", "Quokka"}}, {"Kubernetes", "Velloran", "Quokka"}, true},
      {"remove_custom_word", {{"word", "Kubernetes"}}, {"Velloran"}, true},
      {"update_custom_words", {{"words", Words{"Quokka"}}}, {"Quokka"}, true},
      {"get_custom_words", Json::object(), {"Kubernetes", "Velloran"}, false},
  };
  for (const auto& state : states) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(state.name) + " " + command.name);
      const auto running = run_with_own_settings();
      auto expected = running;
      if (!state.write_failure) expected.custom_words = command.words;
      state.make(file());
      const auto bytes_before = fixtures::file_text(file());
      const auto changes_before = emitted("settings-changed").size();

      const Answer answer = call(command.name, command.args);
      const auto told = emitted("settings-changed");
      if (!command.edits) {
        EXPECT_EQ(text_of(answer), Json(running.custom_words).dump());
        EXPECT_EQ(settings_payload(coordinator_settings()), settings_payload(running));
        EXPECT_EQ(fixtures::file_text(file()), bytes_before);
        EXPECT_EQ(told.size(), changes_before);
        continue;
      }
      EXPECT_EQ(settings_payload(coordinator_settings()), settings_payload(expected));
      if (state.write_failure) {
        EXPECT_EQ(text_of(answer), std::string("error: ") + state.write_failure);
        EXPECT_TRUE(fs::is_symlink(file()));
        EXPECT_EQ(told.size(), changes_before);
        continue;
      }
      EXPECT_EQ(text_of(answer), "null");
      EXPECT_EQ(settings_payload(file_settings()), settings_payload(expected));
      ASSERT_EQ(told.size(), changes_before + 1);
      EXPECT_EQ(told.back().payload, settings_payload(expected));
    }
  }
}

TEST_F(RunningRecordTest, ASaveThatFailsLeavesTheRecordTheFileAndThePagesAsTheyWere) {
  settings::AppSettings changed = run_with_own_settings();
  changed.auto_paste = true;
  struct Caller {
    const char* name;
    Json args;
    const char* error;  // nullptr: the answer reports it in its own shape
  };
  const Caller callers[] = {
      {"update_setting", {{"key", "auto_paste"}, {"value", true}}, "Failed to update settings: Settings error: disk full"},
      {"save_settings", {{"settings", settings_payload(changed)}}, "Failed to update settings: Settings error: disk full"},
      {"set_autopaste", {{"value", true}}, "Failed to update settings: Settings error: disk full"},
      {"set_selected_model", {{"model", "Turbo"}}, "Failed to update coordinator settings: Settings error: disk full"},
      {"change_recording_mode", {{"mode", "toggle"}}, "Failed to update recording mode: Settings error: disk full"},
      {"change_binding", {{"newBinding", "F9"}}, nullptr},
      {"add_custom_word", {{"word", "Quokka"}}, "Failed to save settings: Settings error: disk full"},
      {"remove_custom_word", {{"word", "Velloran"}}, "Failed to save settings: Settings error: disk full"},
      {"update_custom_words", {{"words", Words{"Quokka"}}}, "Failed to save settings: Settings error: disk full"},
  };
  const auto before = coordinator_settings();
  const auto bytes_before = fixtures::file_text(file());
  const auto changes_before = emitted("settings-changed").size();
  coordinator_save_fails_ = true;
  for (const auto& caller : callers) {
    SCOPED_TRACE(caller.name);
    const Answer answer = call(caller.name, caller.args);
    if (caller.error != nullptr) EXPECT_EQ(text_of(answer), std::string("error: ") + caller.error);
    else EXPECT_TRUE(answer.has_value() && answer->at("success") == false) << text_of(answer);
    EXPECT_EQ(settings_payload(coordinator_settings()), settings_payload(before));
    EXPECT_EQ(call("get_settings"), Answer(settings_payload(before)));
    EXPECT_EQ(fixtures::file_text(file()), bytes_before);
    EXPECT_EQ(emitted("settings-changed").size(), changes_before);
  }
}

// The running record points at a model file of its own; the file on disk names none.
TEST_F(RunningRecordTest, TheModelCommandsLookWhereTheRunningRecordPoints) {
  const fs::path own = data_dir() / "own" / "ggml-small-q5_1.bin";
  place_model_file(own);
  auto record = run_with_own_settings();
  record.model_path = own.string();
  run_with(record);
  fs::remove(file());

  EXPECT_EQ(call("get_model_path", {{"modelId", "Small"}}), Answer(Json(own.string())));
  const Answer models = call("get_available_models");
  ASSERT_TRUE(models.has_value()) << models.error();
  for (const auto& model : *models) EXPECT_EQ(model.at("downloaded"), model.at("id") == "Small") << model.dump();
}

// The summary tells what runs, not what the file would give.
TEST_F(RunningRecordTest, TheDiagnosticsSummaryShowsTheRunningSettings) {
  services_->app_data_dir = [this]() -> AppResult<fs::path> { return data_dir(); };
  services_->diagnostics = std::make_shared<logging::DiagnosticsExporter>(logging::DiagnosticsSources{
      services_->app_data_dir,
      [this] { return settings::AppSettings::load(*places_.environment, *places_.process, *places_.file_trust); },
      clock_, 1, std::nullopt});
  auto record = run_with_own_settings();
  record.selected_model = settings::WhisperModel::Turbo;
  record.hardware_acceleration_mode = settings::HardwareAccelerationMode::CpuOnly;
  run_with(record);
  fs::remove(file());

  const Answer archive = call("export_diagnostics_bundle");
  ASSERT_TRUE(archive.has_value()) << archive.error();
  const Json summary = Json::parse(fixtures::zip_entry(archive->get<std::string>(), "summary.json"));
  const auto shown = logging::summary_settings(record);
  EXPECT_EQ(summary.at("selected_model"), shown.selected_model) << summary.dump();
  EXPECT_EQ(summary.at("hardware_acceleration_mode"), shown.hardware_acceleration_mode);
  EXPECT_EQ(summary.at("selected_language"), "de");
}

}  // namespace
}  // namespace velloran::commands
