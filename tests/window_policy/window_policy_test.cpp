#include "window_policy/window_policy.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "root/app_handle_slot.h"
#include "shell_fake_app.h"
#include "poison.h"
#include "support/log.h"
#include "process_slots.h"

namespace velloran::shell::window_policy {

using shell::app_handle_slot;

namespace {

using framework::Json;
using framework::WindowEvent;

class WindowPolicy : public ::testing::Test {
 protected:
  WindowPolicy() {
    fixtures::empty_slot(app_handle_slot());
    fixtures::empty_slot(onboarding_window_slot());
  }
  ~WindowPolicy() override {
    fixtures::empty_slot(app_handle_slot());
    fixtures::empty_slot(onboarding_window_slot());
  }

  std::shared_ptr<framework::FakeWindow> settings() const { return fake_->window("settings"); }
  std::vector<std::string> operations(std::string_view label) const {
    std::vector<std::string> out;
    for (const auto& call : fake_->window(label)->calls())
      out.push_back(call.argument.is_null() ? call.operation : call.operation + " " + call.argument.dump());
    return out;
  }
  // A settings window that exists, hidden, with its record of calls cleared by a fresh start.
  void open_then_hide() {
    ASSERT_TRUE(open_settings_window_with_tab(app_, std::nullopt).has_value());
    settings()->fire(WindowEvent::Kind::CloseRequested);
    capture_->clear();
  }
  std::vector<std::string> operations_after(std::string_view label, std::size_t from) const {
    auto all = operations(label);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  std::vector<std::string> infos() { return capture_->messages(log::Level::Info, kLogTarget); }

  fixtures::ScopedLogCapture capture_;
  std::shared_ptr<framework::FakeApp> fake_ = std::make_shared<fixtures::ShellFakeApp>();
  framework::AppHandle app_ = fake_;
};

const std::vector<std::string> kToFront{"unminimize", "set_always_on_top true", "set_always_on_top false", "set_focus"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(WindowPolicy, ANewSettingsWindowOpensOnTheTabItWasAskedFor) {
  ASSERT_TRUE(open_settings_window_with_tab(app_, "history").has_value());
  ASSERT_NE(settings(), nullptr);
  const auto& o = settings()->options();
  EXPECT_EQ(o.url, "/?tab=history");
  EXPECT_EQ(o.title, "Velloran Settings");
  EXPECT_EQ(o.inner_size.width, 788);
  EXPECT_EQ(o.inner_size.height, 568);
  EXPECT_FALSE(o.resizable || o.maximizable || o.visible || o.focused || o.decorations || o.shadow ||
               o.always_on_top || o.skip_taskbar);
  EXPECT_TRUE(o.transparent && o.centered && o.minimizable && o.closable && o.microphone_capture);
  ASSERT_TRUE(o.icon.has_value());
  EXPECT_EQ(operations("settings"), concat({"show"}, kToFront));
  EXPECT_TRUE(settings()->visible());
  EXPECT_TRUE(fake_->emissions().empty()) << "no navigate-to-tab for a new window";
  EXPECT_EQ(infos(), (std::vector<std::string>{"open_settings_window_with_tab called with tab: Some(\"history\")",
                                               "Settings window does not exist, creating new window",
                                               "Creating window with tab parameter: history",
                                               "New settings window created and shown successfully"}));
}

TEST_F(WindowPolicy, ClosingTheSettingsWindowHidesIt) {
  ASSERT_TRUE(open_settings_window_with_tab(app_, std::nullopt).has_value());
  EXPECT_EQ(settings()->options().url, "/");
  auto event = settings()->fire(WindowEvent::Kind::CloseRequested);
  EXPECT_TRUE(event.close_prevented());
  ASSERT_NE(settings(), nullptr);
  EXPECT_FALSE(settings()->visible());
  EXPECT_EQ(operations("settings").back(), "hide");
  EXPECT_TRUE(capture_->contains(log::Level::Info, "Settings window close requested - hiding instead of closing"));
  const auto before = operations("settings").size();
  EXPECT_FALSE(settings()->fire(WindowEvent::Kind::Destroyed).close_prevented());
  EXPECT_EQ(operations("settings").size(), before) << "other events are ignored";
}

TEST_F(WindowPolicy, AnExistingWindowIsRestoredAndToldTheTab) {
  open_then_hide();
  const auto before = operations("settings").size();
  ASSERT_TRUE(open_settings_window_with_tab(app_, "audio").has_value());
  EXPECT_EQ(operations_after("settings", before),
            concat({"show", "unminimize", "center", "set_resizable false", "set_maximizable false", "inner_size",
                    "scale_factor"},
                   kToFront));
  EXPECT_TRUE(settings()->visible());
  ASSERT_EQ(fake_->emissions().size(), 1u);
  EXPECT_EQ(fake_->emissions()[0].event, "navigate-to-tab");
  EXPECT_EQ(fake_->emissions()[0].payload, "audio");
  EXPECT_EQ(infos(), (std::vector<std::string>{"open_settings_window_with_tab called with tab: Some(\"audio\")",
                                               "Settings window already exists, focusing existing window",
                                               "Navigating to tab: audio",
                                               "Existing settings window focused successfully"}));
}

TEST_F(WindowPolicy, TheLocationScriptRunsOnlyWhenTheTabEventFails) {
  open_then_hide();
  fake_->fail("emit", "no page");
  ASSERT_TRUE(open_settings_window_with_tab(app_, "vocabulary").has_value());
  EXPECT_EQ(operations("settings").back(), "eval \"window.location.search = \\\"?tab=vocabulary\\\"\"");
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "Failed to emit navigate-to-tab event: no page"));
  settings()->fail("eval", "page gone");
  EXPECT_TRUE(open_settings_window_with_tab(app_, "model").has_value()) << "neither failure is returned";
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "Failed to navigate via URL parameter: page gone"));
}

TEST_F(WindowPolicy, TheSizeIsRestoredInPhysicalPixelsOfTheScale) {
  open_then_hide();
  struct Case {
    const char* name;
    double scale;
    bool scale_unreadable;
    bool size_unreadable;
    std::optional<std::string> set_size;
  };
  const Case cases[] = {
      {"scale 1.5", 1.5, false, false, R"(set_size {"width":1182,"height":852})"},
      {"already right", 1.5, false, false, std::nullopt},
      {"halves round away from zero", 1.125, false, false, R"(set_size {"width":887,"height":639})"},
      {"unreadable scale counts as 1", 3, true, false, R"(set_size {"width":788,"height":568})"},
      {"unreadable size", 2, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings()->set_scale(c.scale);
    if (c.scale_unreadable) settings()->fail("scale_factor", "no monitor");
    if (c.size_unreadable) settings()->fail("inner_size", "unmapped");
    const auto before = operations("settings").size();
    ASSERT_TRUE(open_settings_window_with_tab(app_, std::nullopt).has_value());
    std::optional<std::string> set;
    for (const auto& op : operations_after("settings", before))
      if (op.starts_with("set_size")) set = op;
    EXPECT_EQ(set, c.set_size);
    settings()->clear_failure("scale_factor");
    settings()->clear_failure("inner_size");
  }
}

TEST_F(WindowPolicy, TheFirstReturnedFailureStopsTheOpening) {
  struct Case {
    const char* operation;
    std::string error;
    std::string last_call;
  };
  const Case cases[] = {
      {"show", "Failed to show existing window: x", "show"},
      {"set_resizable", "Failed to set resizable: x", "set_resizable false"},
      {"set_maximizable", "Failed to set maximizable: x", "set_maximizable false"},
      {"set_size", "Failed to set size: x", R"(set_size {"width":788,"height":568})"},
      {"set_focus", "Failed to focus existing window: x", "set_focus"},
  };
  open_then_hide();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    (void)settings()->set_size({10, 10});
    settings()->fail(c.operation, "x");
    fake_->fail("emit", "must not be reached");
    auto opened = open_settings_window_with_tab(app_, "general");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), c.error);
    EXPECT_EQ(operations("settings").back(), c.last_call);
    EXPECT_FALSE(capture_->contains(log::Level::Warn, "Failed to emit navigate-to-tab event: must not be reached"));
    settings()->clear_failure(c.operation);
    fake_->clear_failure("emit");
  }
  // Unminimize and center may fail.
  settings()->fail("unminimize", "x");
  settings()->fail("center", "x");
  EXPECT_TRUE(open_settings_window_with_tab(app_, std::nullopt).has_value());
}

TEST_F(WindowPolicy, ANewWindowThatCannotBeCreatedIsReported) {
  fake_->fail("create_window", "no display");
  EXPECT_EQ(open_settings_window_with_tab(app_, std::nullopt).error(), "Failed to create settings window: no display");
}

TEST_F(WindowPolicy, OnlyTheSevenTabKeysAreAccepted) {
  for (const char* tab : {"general", "model", "audio", "history", "vocabulary", "advanced", "diagnostics"})
    EXPECT_TRUE(is_settings_tab(tab)) << tab;
  const std::string hostile = "x';fetch('//evil');'";
  for (const std::string& tab : {hostile, std::string("History"), std::string(""), std::string("history ")}) {
    SCOPED_TRACE(tab);
    auto opened = open_settings_window_with_tab(app_, tab);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "Unknown settings tab: " + tab);
    EXPECT_EQ(settings(), nullptr);
  }
  open_then_hide();
  const auto before = operations("settings").size();
  EXPECT_FALSE(open_settings_window_with_tab(app_, hostile).has_value());
  EXPECT_EQ(operations("settings").size(), before);
  EXPECT_TRUE(fake_->emissions().empty());
}

TEST_F(WindowPolicy, OpenSettingsWindowNeedsTheStoredHandle) {
  EXPECT_EQ(open_settings_window().error(), "App handle not available");
  fixtures::poison(app_handle_slot());
  EXPECT_EQ(open_settings_window().error(), "App handle not available");
  fixtures::empty_slot(app_handle_slot());
  **app_handle_slot().lock() = app_;
  EXPECT_TRUE(open_settings_window().has_value());
  EXPECT_EQ(settings()->options().url, "/");
}

TEST_F(WindowPolicy, ASecondLaunchShowsWhatIsThere) {
  framework::WindowOptions onboarding;
  onboarding.label = "onboarding";
  onboarding.visible = false;

  // Neither window: settings opens on its default tab.
  handle_second_instance(app_, {"velloran", "--tab"}, "/work");
  EXPECT_TRUE(capture_->contains(log::Level::Info, "Secondary instance invocation received (argv_count=2, cwd=/work)"));
  ASSERT_NE(settings(), nullptr);
  EXPECT_EQ(settings()->options().url, "/");

  // Settings hidden: shown and focused, onboarding left alone.
  ASSERT_TRUE(fake_->create_window(onboarding).has_value());
  settings()->fire(WindowEvent::Kind::CloseRequested);
  auto before = operations("settings").size();
  handle_second_instance(app_, {}, "/");
  EXPECT_EQ(operations_after("settings", before), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_TRUE(operations("onboarding").empty());
  settings()->fail("show", "a");
  settings()->fail("set_focus", "b");
  handle_second_instance(app_, {}, "/");
  EXPECT_TRUE(capture_->contains(log::Level::Warn,
                                 "Failed to show existing settings window from single-instance callback: a"));
  EXPECT_TRUE(capture_->contains(log::Level::Warn,
                                 "Failed to focus existing settings window from single-instance callback: b"));

  // Onboarding only.
  settings()->on_event({});
  (void)settings()->close();
  ASSERT_EQ(settings(), nullptr);
  handle_second_instance(app_, {}, "/");
  EXPECT_EQ(operations("onboarding"), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_EQ(settings(), nullptr);
  fake_->window("onboarding")->fail("show", "c");
  handle_second_instance(app_, {}, "/");
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "Failed to show onboarding window from single-instance callback: c"));

  // Neither, and settings cannot be made.
  (void)fake_->window("onboarding")->close();
  fake_->fail("create_window", "no display");
  handle_second_instance(app_, {}, "/");
  EXPECT_TRUE(capture_->contains(
      log::Level::Warn, "Failed to open settings window from single-instance callback: Failed to create settings window: no display"));
}

settings::AppSettings with_onboarding(bool completed) {
  settings::AppSettings record;
  record.onboarding_completed = completed;
  return record;
}

TEST_F(WindowPolicy, OnboardingIsCreatedHiddenAndShownWhenNotCompleted) {
  auto not_completed = [] { return AppResult<settings::AppSettings>(with_onboarding(false)); };
  EXPECT_EQ(show_onboarding_if_needed(not_completed).error(), "Onboarding window not initialized");
  EXPECT_TRUE(capture_->contains(log::Level::Error, "Onboarding window not found"));

  ASSERT_TRUE(create_onboarding_window(app_).has_value());
  auto window = fake_->window("onboarding");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->options().url, "onboarding.html");
  EXPECT_EQ(window->options().title, "Welcome to Velloran");
  EXPECT_FALSE(window->visible());
  EXPECT_TRUE(window->options().icon.has_value());
  EXPECT_FALSE(window->options().microphone_capture);

  ASSERT_TRUE(show_onboarding_if_needed(not_completed).has_value());
  EXPECT_EQ(operations("onboarding"), (std::vector<std::string>{"show", "set_focus"}));
  window->fail("set_focus", "z");
  EXPECT_EQ(show_onboarding_if_needed(not_completed).error(), "Failed to focus onboarding window: z");
  window->fail("show", "y");
  EXPECT_EQ(show_onboarding_if_needed(not_completed).error(), "Failed to show onboarding window: y");

  fixtures::poison(onboarding_window_slot());
  EXPECT_EQ(show_onboarding_if_needed(not_completed).error(), "Onboarding window not initialized");
}

TEST_F(WindowPolicy, CompletedOnboardingShowsNothing) {
  ASSERT_TRUE(show_onboarding_if_needed([] { return AppResult<settings::AppSettings>(with_onboarding(true)); }));
  EXPECT_TRUE(capture_->contains(log::Level::Info, "Onboarding already completed, skipping"));
  EXPECT_EQ(fake_->window("onboarding"), nullptr);
  auto failed = show_onboarding_if_needed(
      [] { return AppResult<settings::AppSettings>(std::unexpected(AppError::settings("broken file"))); });
  EXPECT_EQ(failed.error(), "Failed to load settings: Settings error: broken file");
}

TEST_F(WindowPolicy, AMissingIconLeavesTheWindowsWithoutOne) {
  fake_->fail("decode_icon", "bad data");
  EXPECT_EQ(load_themed_window_icon(*app_, true).error(), "Failed to load themed window icon: bad data");
  ASSERT_TRUE(open_settings_window_with_tab(app_, std::nullopt).has_value());
  EXPECT_FALSE(settings()->options().icon.has_value());
  ASSERT_TRUE(create_onboarding_window(app_).has_value());
  EXPECT_FALSE(fake_->window("onboarding")->options().icon.has_value());
  apply_themed_window_icons(app_, false);
  EXPECT_TRUE(capture_->contains(log::Level::Warn,
                                 "Failed to load themed window icon: Failed to load themed window icon: bad data"));
  EXPECT_EQ(operations("settings").size(), 5u) << "no icon was set";
}

TEST_F(WindowPolicy, ThemedIconsGoToTheWindowsThatExist) {
  ASSERT_TRUE(open_settings_window_with_tab(app_, std::nullopt).has_value());
  apply_themed_window_icons(app_, true);
  EXPECT_EQ(operations("settings").back(), R"(set_icon {"width":1,"height":1})");

  ASSERT_TRUE(create_onboarding_window(app_).has_value());
  settings()->fail("set_icon", "rejected");
  apply_themed_window_icons(app_, false);
  const auto warnings = capture_->messages(log::Level::Warn, "shell");
  EXPECT_EQ(warnings, std::vector<std::string>{"Failed to apply themed icon to 'settings' window: rejected"});
  EXPECT_EQ(operations("onboarding").back(), R"(set_icon {"width":1,"height":1})") << "goes on to the next label";
}

TEST(WindowOptionsIcon, PixelsThatDoNotFillTheSizeAreRefused) {
  framework::WindowOptions options;
  EXPECT_FALSE(framework::set_icon(options, framework::Image{2, 2, std::vector<std::uint8_t>(15)}).has_value());
  EXPECT_FALSE(options.icon.has_value());
  EXPECT_TRUE(framework::set_icon(options, framework::Image{2, 2, std::vector<std::uint8_t>(16)}).has_value());
  EXPECT_TRUE(options.icon.has_value());
}

}  // namespace
}  // namespace velloran::shell::window_policy
