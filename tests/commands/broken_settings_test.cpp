#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "managers/history/history_manager.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "tray/recent_history.h"
#include "whole_file_bytes.h"

namespace velloran::commands {
namespace {

using framework::Answer;
using framework::Json;

struct Command {
  const char* name;
  Json args;
  std::vector<std::string> words;  // the list in force after it
};

constexpr std::uint64_t kSettingsLimit = 16 * 1024 * 1024;

// The user edits settings.json by hand while the program runs and breaks it: nothing of the
// history needs the file, so its commands work and leave it byte for byte for the next start,
// which tells of it; a vocabulary edit is a change of a setting, which replaces it with the
// running record.
class BrokenSettingsTest : public ContentFixture {
 protected:
  BrokenSettingsTest() { notifications::set_toast_notifier(toasts_); }
  ~BrokenSettingsTest() override { notifications::set_toast_notifier(nullptr); }

  std::filesystem::path file() const { return data_dir() / settings::kSettingsFileName; }

  void add_history_row(const std::string& text) {
    auto history = managers::history::HistoryManager::create(data_dir() / settings::kHistoryDbFileName, clock_);
    ASSERT_TRUE(history.has_value());
    ASSERT_TRUE(history->add_transcription_with_context(text, "", 1000, "en", {}, {}, {}).has_value());
  }

  std::shared_ptr<os::sim::SimToastNotifier> toasts_ = std::make_shared<os::sim::SimToastNotifier>();
};

TEST_F(BrokenSettingsTest, HistoryAndVocabularyWorkBesideIt) {
  struct Damage {
    std::string name;
    std::string bytes;
  };
  const Damage damages[] = {
      {"unparsable", R"({"custom_words": ["Kubernetes",], "onboarding_completed": true})"},
      {"oversized", std::string(kSettingsLimit + 1, ' ')},
  };
  settings::AppSettings running;
  running.onboarding_completed = true;
  running.hotkey = "F9";
  running.custom_words = {"Kubernetes"};
  run_with(running);

  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::ofstream(file(), std::ios::binary) << damage.bytes;
    add_history_row("dictated before");

    const Answer listed = call("get_history");
    ASSERT_TRUE(listed.has_value()) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].at("text"), "dictated before");
    const auto newest = shell::tray::read_recent_history(places_, 1, 0);
    ASSERT_TRUE(newest.has_value()) << newest.error();
    EXPECT_EQ(*newest, std::vector<std::string>{"dictated before"});
    EXPECT_EQ(call("clear_history"), Answer(Json(1)));
    EXPECT_TRUE(fixtures::file_text(file()) == damage.bytes);

    const Command edits[] = {
        {"add_custom_word", {{"word", "Quokka"}}, {"Kubernetes", "Quokka"}},
        {"remove_custom_word", {{"word", "Quokka"}}, {"Kubernetes"}},
        {"update_custom_words", {{"words", {"Kubernetes", "Wombat"}}}, {"Kubernetes", "Wombat"}},
    };
    for (const auto& edit : edits) {
      SCOPED_TRACE(edit.name);
      std::ofstream(file(), std::ios::binary) << damage.bytes;
      EXPECT_EQ(call(edit.name, edit.args), Answer(Json(nullptr)));
      running.custom_words = edit.words;
      EXPECT_EQ(coordinator_settings(), running);
      EXPECT_EQ(file_settings(), running);
    }
    running.custom_words = {"Kubernetes"};
    run_with(running);
  }
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json.corrupt"));
  EXPECT_TRUE(toasts_->shown().empty());
}

}  // namespace
}  // namespace velloran::commands
