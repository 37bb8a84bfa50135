// The program's pages driven through WebKitWebDriver, as the end-to-end suites drive them.

#include <gtest/gtest.h>

#include <algorithm>

#include "driven_program_test.h"

namespace velloran::e2e {
namespace {

class WebDriverTest : public DrivenProgramTest {
 protected:
  fixtures::DesktopSessionOptions options() const override { return fixtures::onboarded_session(true, false); }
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

TEST_F(WebDriverTest, ANewWindowOfTheSessionIsBlankJoinsTheProgramsWindowsAndTakesKeysAndClicks) {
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

  auto built = driver().execute_script(R"(
    document.body.innerHTML = '<input id="typed"><button id="go">Go</button><span id="out"></span>';
    document.getElementById('go').onclick = () => {
      document.getElementById('out').textContent = document.getElementById('typed').value;
    };)");
  ASSERT_TRUE(built) << built.error();
  auto input = driver().find_element("#typed");
  ASSERT_TRUE(input) << input.error();
  {
    auto done = driver().send_keys(*input, "stale");
    ASSERT_TRUE(done) << done.error();
  }
  {
    auto done = driver().clear(*input);
    ASSERT_TRUE(done) << done.error();
  }
  {
    auto done = driver().send_keys(*input, "Grüße");
    ASSERT_TRUE(done) << done.error();
  }
  auto button = driver().find_element("#go");
  ASSERT_TRUE(button) << button.error();
  {
    auto done = driver().click(*button);
    ASSERT_TRUE(done) << done.error();
  }
  auto out = driver().find_element("#out");
  ASSERT_TRUE(out) << out.error();
  auto shown = driver().text(*out);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(*shown, "Grüße");
  auto missing = driver().find_elements(".none");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_TRUE(missing->empty());

  // The program's own pages are still there to drive.
  auto switched = program_->switch_to_page("Velloran Overlay");
  EXPECT_TRUE(switched) << switched.error();
}

}  // namespace
}  // namespace velloran::e2e
