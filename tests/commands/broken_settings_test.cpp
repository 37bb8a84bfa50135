#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "content_fixture.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "whole_file_bytes.h"

namespace velloran::commands {
namespace {

using framework::Answer;
using framework::Json;

constexpr std::uint64_t kSettingsLimit = 16 * 1024 * 1024;

// The user edits settings.json by hand while the program runs and breaks it: the pages' commands
// leave it for the next start, which tells of it, and never write the defaults over it.
class BrokenSettingsTest : public ContentFixture {
 protected:
  BrokenSettingsTest() { notifications::set_toast_notifier(toasts_); }
  ~BrokenSettingsTest() override { notifications::set_toast_notifier(nullptr); }

  std::filesystem::path file() const { return data_dir() / settings::kSettingsFileName; }

  std::shared_ptr<os::sim::SimToastNotifier> toasts_ = std::make_shared<os::sim::SimToastNotifier>();
};

TEST_F(BrokenSettingsTest, PageCommandsLeaveTheFileAndTheRunningSettingsAlone) {
  struct Damage {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  const Damage damages[] = {
      {"unparsable", R"({"custom_words": ["Kubernetes",], "onboarding_completed": true})",
       "trailing comma at line 1 column 32"},
      {"oversized", std::string(kSettingsLimit + 1, ' '),
       fmt::format("File too large: {} bytes where at most {} are read", kSettingsLimit + 1, kSettingsLimit)},
  };
  struct Command {
    const char* name;
    Json args;
  };
  const Command commands[] = {
      {"get_history", Json::object()},
      {"clear_history", Json::object()},
      {"add_custom_word", {{"word", "Quokka"}}},
      {"remove_custom_word", {{"word", "Kubernetes"}}},
      {"update_custom_words", {{"words", {"Quokka"}}}},
  };
  settings::AppSettings running;
  running.onboarding_completed = true;
  running.custom_words = {"Kubernetes"};
  store_settings(running);
  ASSERT_EQ(call("update_custom_words", {{"words", {"Kubernetes"}}}), Answer(Json(nullptr)));
  const auto coordinator_before = coordinator_settings();
  const auto changes_before = emitted("settings-changed").size();

  for (const auto& damage : damages) {
    std::ofstream(file(), std::ios::binary) << damage.bytes;
    const auto refused = fmt::format("Failed to load settings: Settings error: Settings file \"{}\" could not be read: {}",
                                     file().string(), damage.reason);
    for (const auto& command : commands) {
      SCOPED_TRACE(damage.name + " " + command.name);
      const Answer answer = call(command.name, command.args);
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), refused);
      EXPECT_TRUE(fixtures::file_text(file()) == damage.bytes);
      EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json.corrupt"));
    }
    // Reads go on with the settings in force.
    EXPECT_EQ(call("get_custom_words"), Answer(Json(running.custom_words)));
    EXPECT_TRUE(call("get_available_models").has_value());
    EXPECT_TRUE(fixtures::file_text(file()) == damage.bytes);
  }
  EXPECT_EQ(coordinator_settings(), coordinator_before);
  EXPECT_EQ(emitted("settings-changed").size(), changes_before);
  EXPECT_TRUE(toasts_->shown().empty());
}

}  // namespace
}  // namespace velloran::commands
