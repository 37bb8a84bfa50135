// The desktop says when its theme changes: the settings portal's colour scheme and writes to
// the toolkit settings file reach the followers on the main loop as they happen, with nothing
// looking on a timer.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "framework/gtk/theme_notices.h"
#include "gtk_test_display.h"
#include "settings_portal.h"
#include "temp_dir.h"

namespace velloran::framework::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until the condition holds or the limit passes.
bool loop_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then to look at the clock; the notices come as events.
  const guint wake = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!condition() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return condition();
}

class ThemeNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus"; }

  std::unique_ptr<fixtures::SettingsPortal> start_portal(std::uint32_t scheme) {
    auto portal = fixtures::SettingsPortal::start(std::getenv("DBUS_SESSION_BUS_ADDRESS"), scheme);
    if (!portal) {
      ADD_FAILURE() << portal.error();
      return nullptr;
    }
    return std::move(*portal);
  }

  fixtures::TempDir dir_{"theme-notices"};
  int notices_ = 0;
};

TEST_F(ThemeNoticesTest, ThePortalsColourSchemeIsReadAndFollowed) {
  auto portal = start_portal(1);
  ASSERT_TRUE(portal);
  ThemeNotices notices;
  ASSERT_TRUE(notices.follow(dir_.path() / "settings.ini", [this] { ++notices_; }));
  ASSERT_TRUE(loop_until([&] { return notices.prefers_dark() == std::optional<bool>(true); }))
      << "the colour scheme at start was not read";
  EXPECT_EQ(notices_, 1);
  struct Step {
    std::uint32_t scheme;
    std::optional<bool> dark;
  };
  for (const Step step : {Step{2, false}, Step{0, std::nullopt}, Step{1, true}}) {
    const int before = notices_;
    portal->set_color_scheme(step.scheme);
    EXPECT_TRUE(loop_until([&] { return notices_ > before; })) << "no notice of scheme " << step.scheme;
    EXPECT_EQ(notices.prefers_dark(), step.dark) << "scheme " << step.scheme;
  }
}

TEST_F(ThemeNoticesTest, AWriteToTheSettingsFileIsANotice) {
  const auto file = dir_.path() / "config" / "gtk-3.0" / "settings.ini";
  ThemeNotices notices;
  ASSERT_TRUE(notices.follow(file, [this] { ++notices_; }));
  // The folders and the file come later, one by one as on a fresh account, the loop running in
  // between; then an editor replaces the file.
  std::filesystem::create_directory(dir_.path() / "config");
  loop_until([] { return false; }, 300ms);
  std::filesystem::create_directory(file.parent_path());
  loop_until([] { return false; }, 300ms);
  EXPECT_EQ(notices_, 0) << "a folder without the file is no notice";
  std::ofstream(file) << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  EXPECT_TRUE(loop_until([&] { return notices_ > 0; })) << "the file's creation was not noticed";
  const int before = notices_;
  std::ofstream(file.string() + ".new") << "[Settings]\ngtk-application-prefer-dark-theme=0\n";
  std::filesystem::rename(file.string() + ".new", file);
  EXPECT_TRUE(loop_until([&] { return notices_ > before; })) << "the file's replacement was not noticed";
  EXPECT_EQ(notices.prefers_dark(), std::nullopt) << "no portal, no stated colour scheme";
}

TEST_F(ThemeNoticesTest, WithoutASettingsFileNothingIsFollowed) {
  auto portal = start_portal(0);
  ASSERT_TRUE(portal);
  ThemeNotices notices;
  EXPECT_FALSE(notices.follow({}, [this] { ++notices_; }));
  // The colour scheme is still read for whoever asks; the follower that was refused hears nothing.
  portal->set_color_scheme(1);
  EXPECT_TRUE(loop_until([&] { return notices.prefers_dark() == std::optional<bool>(true); }));
  EXPECT_EQ(notices_, 0);
}

}  // namespace
}  // namespace velloran::framework::gtk
