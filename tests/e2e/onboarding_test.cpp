// A first start on a fresh data folder: the onboarding wizard walked through to its end, the
// hotkey tried on its hotkey step, then the first dictation into another program's window.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "commands/model_catalogue.h"
#include "driven_program_test.h"
#include "eventually.h"
#include "managers/history/history_manager.h"
#include "settings/app_settings.h"
#include "settings/enums.h"
#include "settings/paths.h"
#include "support/clock.h"
#include "typing_target.h"
#include "whole_file_bytes.h"

namespace velloran::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::eventually;
namespace slow = fixtures::slow;

constexpr const char* kOnboardingPage = "Velloran Onboarding";
// The native title of the onboarding window, as the window list shows it.
constexpr const char* kOnboardingWindowName = "^Welcome to Velloran$";

class OnboardingTest : public DrivenProgramTest {
 protected:
  // A fresh data folder: no settings.json, only the model the model step finds.
  fixtures::DesktopSessionOptions options() const override {
    fixtures::DesktopSessionOptions options;
    options.with_model = true;
    options.model_bytes = commands::catalogue_entry(settings::WhisperModel::Small).minimum_size;
    return options;
  }

  const fs::path& data_dir() { return program_->desktop().data_dir(); }

  std::vector<std::string> page_titles() {
    std::vector<std::string> titles;
    auto handles = driver().window_handles();
    if (!handles) return titles;
    for (const auto& handle : *handles) {
      if (!driver().switch_to_window(handle)) continue;
      if (auto title = driver().title()) titles.push_back(*title);
    }
    return titles;
  }

  bool shows_step(const std::string& step) {
    auto shown = driver().execute_script("return document.querySelector('[data-step]')?.dataset.step ?? null;");
    return shown && *shown == step;
  }

  bool page_text_has(const std::string& text) {
    auto body = driver().execute_script("return document.body.innerText;");
    return body && body->is_string() && body->get<std::string>().find(text) != std::string::npos;
  }

  // Clicks the enabled button with this label once it is there.
  void click_button(const std::string& label) {
    std::optional<std::string> element;
    ASSERT_TRUE(eventually(
        [&] {
          auto found = driver().execute_script(
              "return [...document.querySelectorAll('button')]"
              ".find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null;",
              Json::array({label}));
          if (!found || !found->is_object() || found->empty()) return false;
          element = found->begin().value().get<std::string>();
          return true;
        },
        slow::kWebEngine))
        << "no enabled button \"" << label << "\"";
    auto clicked = driver().click(*element);
    ASSERT_TRUE(clicked) << label << ": " << clicked.error();
  }

  std::optional<settings::AppSettings> stored_settings() {
    auto parsed = settings::AppSettings::from_json(fixtures::file_text(data_dir() / settings::kSettingsFileName),
                                                   settings::is_portable_mode());
    if (!parsed) return std::nullopt;
    return *parsed;
  }

  std::vector<managers::history::TranscriptionRecord> history_rows() {
    auto history =
        managers::history::HistoryManager::create(data_dir() / "history.db", support::SystemClock::instance());
    if (!history) return {};
    auto recent = history->get_recent(10, 0);
    return recent ? *recent : std::vector<managers::history::TranscriptionRecord>{};
  }

  void hotkey(bool down) {
    auto sent = program_->hotkey(down);
    ASSERT_TRUE(sent) << sent.error();
  }

  void speak() {
    auto fed = program_->speak();
    ASSERT_TRUE(fed) << fed.error();
  }

  void dictate() {
    ASSERT_NO_FATAL_FAILURE(hotkey(true));
    speak();
    ASSERT_NO_FATAL_FAILURE(hotkey(false));
  }
};

TEST_F(OnboardingTest, AFreshStartWalksTheWizardTriesTheHotkeyFinishesAndDictatesIntoAnotherWindow) {
  // Only the wizard opens: shown on the desktop, and no settings window among the pages.
  ASSERT_TRUE(eventually([&] { return program_->switch_to_page(kOnboardingPage).has_value(); }, slow::kWebEngine))
      << "no onboarding page among " << Json(page_titles()).dump();
  const auto titles = page_titles();
  EXPECT_EQ(std::ranges::count(titles, std::string("Velloran Settings")), 0) << Json(titles).dump();
  EXPECT_TRUE(program_->xdotool({"search", "--onlyvisible", "--name", kOnboardingWindowName}))
      << "the onboarding window is not shown";
  ASSERT_TRUE(program_->switch_to_page(kOnboardingPage));

  ASSERT_TRUE(eventually([&] { return shows_step("welcome"); }, slow::kWebEngine));
  click_button("Start Setup");
  ASSERT_TRUE(eventually([&] { return shows_step("permissions"); }, slow::kWebEngine));
  click_button("Continue");

  // The model step chooses the only downloaded model and stores its file.
  ASSERT_TRUE(eventually([&] { return shows_step("model"); }, slow::kWebEngine));
  click_button("Continue");
  const fs::path small_model =
      data_dir() / settings::kModelsFolderName /
      settings::whisper_model_file_names(settings::WhisperModel::Small).front();
  std::optional<std::string> stored_model;
  EXPECT_TRUE(eventually(
      [&] {
        auto stored = stored_settings();
        if (stored) stored_model = stored->model_path;
        return stored_model.has_value();
      },
      slow::kWebEngine))
      << "no model_path in settings.json";
  if (stored_model) {
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(*stored_model, small_model, error)) << *stored_model << " " << error.message();
  }

  ASSERT_TRUE(eventually([&] { return shows_step("language"); }, slow::kWebEngine));
  auto german = driver().find_element("select[aria-label='Recognition Language'] option[value='de']");
  ASSERT_TRUE(german) << german.error();
  auto chosen = driver().click(*german);
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_TRUE(eventually(
      [&] {
        auto stored = stored_settings();
        return stored && stored->selected_language == "de";
      },
      slow::kWebEngine))
      << "selected_language is not stored as de";
  click_button("Continue");

  // The real hotkey passes the step's test, and its release shows the stop.
  ASSERT_TRUE(eventually([&] { return shows_step("hotkey"); }, slow::kWebEngine));
  ASSERT_TRUE(eventually([&] { return page_text_has("Press the hotkey now to verify it works."); }, slow::kWebEngine));
  ASSERT_NO_FATAL_FAILURE(hotkey(true));
  EXPECT_TRUE(eventually(
      [&] {
        return page_text_has("Works perfectly! You are ready to go.") && page_text_has("Detected: Start Recording");
      },
      slow::kWebEngine))
      << "holding the hotkey did not pass the test";
  speak();
  ASSERT_NO_FATAL_FAILURE(hotkey(false));
  EXPECT_TRUE(eventually([&] { return page_text_has("Detected: Stop Recording"); }, slow::kWebEngine))
      << "the hotkey's release never showed the stop";
  // This dictation is finished before the next one starts.
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }, slow::kRecognition))
      << "the step's dictation left no row";
  ASSERT_TRUE(shows_step("hotkey"));
  click_button("Continue");

  ASSERT_TRUE(eventually([&] { return shows_step("complete"); }, slow::kWebEngine));
  click_button("Finish & Minimize");
  EXPECT_TRUE(eventually(
      [&] {
        auto stored = stored_settings();
        return stored && stored->onboarding_completed;
      },
      slow::kWebEngine))
      << "onboarding_completed is not stored";
  // The window goes; the program runs on with its other pages.
  EXPECT_TRUE(eventually([&] { return std::ranges::count(page_titles(), std::string(kOnboardingPage)) == 0; },
      slow::kWebEngine))
      << Json(page_titles()).dump();
  EXPECT_FALSE(program_->xdotool({"search", "--onlyvisible", "--name", kOnboardingWindowName}))
      << "the onboarding window is still shown";
  auto overlay = program_->switch_to_page("Velloran Overlay");
  EXPECT_TRUE(overlay) << overlay.error();

  // The first dictation into another program's focused window.
  testing::TypingTarget target(program_->desktop().display_name(), "Gedit");
  ASSERT_NO_FATAL_FAILURE(dictate());
  std::vector<managers::history::TranscriptionRecord> rows;
  ASSERT_TRUE(eventually(
      [&] {
        rows = history_rows();
        return rows.size() == 2;
      },
      slow::kRecognition))
      << "no history row for the dictation";
  // The newest row comes first.
  const auto& row = rows.front();
  EXPECT_FALSE(row.text.empty());
  // Insertion ends the text with a blank, so the next dictation does not run into it.
  EXPECT_TRUE(eventually([&] { return target.typed() == row.text + " "; }, slow::kDesktop))
      << "typed: " << target.typed() << " row: " << row.text;
}

}  // namespace
}  // namespace velloran::e2e
