// The program's pages driven through WebKitWebDriver, as the end-to-end suites drive them.

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop_session.h"
#include "webkit_driver.h"

namespace velloran::e2e {
namespace {

using fixtures::DesktopSession;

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
    auto session = DesktopSession::start(options);
    ASSERT_TRUE(session) << session.error();
    session_ = std::move(*session);
    auto driver = WebKitDriver::start(session_->environment());
    ASSERT_TRUE(driver) << driver.error();
    driver_ = std::move(*driver);
    client_ = std::make_unique<WebDriverClient>(driver_->port());
    auto capabilities = client_->new_session(program_capabilities(DesktopSession::program_path()));
    ASSERT_TRUE(capabilities) << capabilities.error();
    capabilities_ = *capabilities;
  }

  void TearDown() override {
    if (!client_) return;
    auto deleted = client_->delete_session();
    EXPECT_TRUE(deleted) << deleted.error();
  }

  // Switches to the window whose page has the title.
  ::testing::AssertionResult switch_to_page(const std::string& title) {
    auto handles = client_->window_handles();
    if (!handles) return ::testing::AssertionFailure() << handles.error();
    std::vector<std::string> seen;
    for (const auto& handle : *handles) {
      if (!client_->switch_to_window(handle)) continue;
      auto shown = client_->title();
      if (shown && *shown == title) return ::testing::AssertionSuccess();
      seen.push_back(shown ? *shown : shown.error());
    }
    return ::testing::AssertionFailure() << "no page \"" << title << "\" among " << Json(seen).dump();
  }

  std::unique_ptr<DesktopSession> session_;
  std::unique_ptr<WebKitDriver> driver_;
  std::unique_ptr<WebDriverClient> client_;
  Json capabilities_;
};

TEST_F(WebDriverTest, TheSessionNamesTheProgramAndReadsTheDocumentOfItsHiddenOverlay) {
  EXPECT_EQ(capabilities_.value("browserName", ""), "velloran");
  ASSERT_TRUE(switch_to_page("Velloran Overlay"));
  auto address = client_->current_url();
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(*address, "velloran://localhost/overlay.html");
  auto root = client_->execute_script("return document.getElementById('overlay-root') !== null;");
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, true);
}

TEST_F(WebDriverTest, ANewWindowOfTheSessionIsBlankAndJoinsTheProgramsWindows) {
  auto before = client_->window_handles();
  ASSERT_TRUE(before) << before.error();
  auto created = client_->new_window();
  ASSERT_TRUE(created) << created.error();
  auto after = client_->window_handles();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->size(), before->size() + 1);
  EXPECT_NE(std::ranges::find(*after, *created), after->end());

  ASSERT_TRUE(client_->switch_to_window(*created));
  auto address = client_->current_url();
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(*address, "about:blank");
  // The program's own pages are still there to drive.
  EXPECT_TRUE(switch_to_page("Velloran Overlay"));
}

}  // namespace
}  // namespace velloran::e2e
