// The program's pages driven through WebKitWebDriver, as the end-to-end suites drive them.

#include <gtest/gtest.h>

#include <algorithm>

#include "driven_program.h"

namespace velloran::e2e {
namespace {

class WebDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VELLORAN_AUTOMATION
    GTEST_SKIP() << "the program is built without VELLORAN_AUTOMATION";
#endif
    fixtures::DesktopSessionOptions options;
    options.settings = settings::AppSettings::default_settings(false);
    options.settings->onboarding_completed = true;
    options.settings->start_hidden = true;
    auto started = DrivenProgram::start(options);
    ASSERT_TRUE(started) << started.error();
    program_ = std::move(*started);
  }

  void TearDown() override {
    if (!program_) return;
    auto ended = program_->end_session();
    EXPECT_TRUE(ended) << ended.error();
  }

  WebDriverClient& driver() { return program_->driver(); }

  std::unique_ptr<DrivenProgram> program_;
};

TEST_F(WebDriverTest, TheSessionNamesTheProgramAndReadsTheDocumentOfItsHiddenOverlay) {
  EXPECT_EQ(program_->capabilities().value("browserName", ""), "velloran");
  auto switched = program_->switch_to_page("Velloran Overlay");
  ASSERT_TRUE(switched) << switched.error();
  auto address = driver().current_url();
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(*address, "velloran://localhost/overlay.html");
  auto root = driver().execute_script("return document.getElementById('overlay-root') !== null;");
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, true);
}

TEST_F(WebDriverTest, ANewWindowOfTheSessionIsBlankAndJoinsTheProgramsWindows) {
  auto before = driver().window_handles();
  ASSERT_TRUE(before) << before.error();
  auto created = driver().new_window();
  ASSERT_TRUE(created) << created.error();
  auto after = driver().window_handles();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->size(), before->size() + 1);
  EXPECT_NE(std::ranges::find(*after, *created), after->end());

  ASSERT_TRUE(driver().switch_to_window(*created));
  auto address = driver().current_url();
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(*address, "about:blank");
  // The program's own pages are still there to drive.
  auto switched = program_->switch_to_page("Velloran Overlay");
  EXPECT_TRUE(switched) << switched.error();
}

}  // namespace
}  // namespace velloran::e2e
