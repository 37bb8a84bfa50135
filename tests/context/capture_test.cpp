#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "log_capture.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_ui_automation.h"
#include "platform/windows/context.h"
#include "support/log.h"

namespace velloran::platform::windows {
namespace {

using namespace std::chrono_literals;
using os::sim::SimElement;
using os::sim::SimUiAutomation;
using Step = SimUiAutomation::Step;
using Kind = SimElement::Kind;

constexpr std::uint32_t kPid = 4711;

SimElement browser_window(std::string address, bool active = false, std::uint32_t pid = kPid) {
  return SimElement{Kind::Window, pid, active, os::NotText{"no value"},
                    {SimElement{Kind::Other, pid, false, os::NotText{"no value"},
                                {SimElement{Kind::Edit, pid, false, std::move(address), {}}}},
                     SimElement{Kind::Edit, pid, false, std::string("second edit"), {}}}};
}

class CaptureTest : public ::testing::Test {
 protected:
  // The foreground window of a process with that image.
  void foreground(std::u16string title, std::u16string image, std::uint32_t pid = kPid) {
    windows_->set_foreground(windows_->add_window({.title = std::move(title), .process_id = pid}));
    windows_->set_process(pid, {.image_path = std::move(image)});
  }
  AppResult<services::WindowContext> capture() { return capture_foreground_context(capture_); }

  std::shared_ptr<os::sim::SimDesktopWindows> windows_ = std::make_shared<os::sim::SimDesktopWindows>();
  std::shared_ptr<SimUiAutomation> automation_ = std::make_shared<SimUiAutomation>();
  ContextCapture capture_{windows_, automation_, &support::SystemClock::instance(), 2000ms};
};

TEST_F(CaptureTest, WindowAndProcessFailuresNameTheStep) {
  EXPECT_EQ(capture().error().message(), "Platform error: No foreground window found");

  windows_->set_foreground(windows_->add_window({.title = u"t", .process_id = 0}));
  EXPECT_EQ(capture().error().message(), "Platform error: Failed to get process ID");

  foreground(u"t", u"C:\\x.exe", 7);
  windows_->set_process(7, {.open_error = "Access is denied. (os error 5)"});
  EXPECT_EQ(capture().error().message(), "Platform error: Failed to open process: Access is denied. (os error 5)");

  foreground(u"t", u"C:\\" + std::u16string(296, u'a') + u".exe", 8);
  EXPECT_TRUE(capture().error().message().starts_with("Platform error: Failed to query process name: "));
}

TEST_F(CaptureTest, TitleIsCutAndItsBrokenSurrogatesReplaced) {
  foreground(std::u16string(600, u'x'), u"C:\\Windows\\notepad.exe");
  auto context = capture();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->window_title, std::string(511, 'x'));
  EXPECT_EQ(context->process_name, "notepad.exe");
  EXPECT_EQ(context->browser_url, std::nullopt);

  foreground(u"a\xD800" u"b", u"/usr/bin/editor", 9);
  EXPECT_EQ(capture()->window_title, "a\xEF\xBF\xBD" "b");

  fixtures::ScopedLogCapture log(log::Level::Debug);
  foreground(u"", u"/usr/bin/editor", 10);
  EXPECT_EQ(capture()->window_title, "");
  EXPECT_TRUE(log->contains(log::Level::Debug, "[CONTEXT] Window has no title"));
}

TEST(BrowserNames, AnyOfTheNineWordsInAnyCaseIsABrowser) {
  struct Case {
    const char* name;
    bool browser;
  };
  for (auto [name, browser] : {Case{"MSEdge.exe", true}, Case{"chrome.exe", true}, Case{"searchapp.exe", true},
                               Case{"FIREFOX", true}, Case{"chromium", true}, Case{"notepad.exe", false},
                               Case{"code", false}})
    EXPECT_EQ(is_browser_process(name), browser) << name;
}

TEST_F(CaptureTest, BrowserGetsTheAddressOfItsActiveWindow) {
  automation_->set_tree({browser_window("first.example/a"), browser_window("second.example/b", true)});
  foreground(u"Page", u"C:\\Program Files\\Browser\\MSEdge.exe");
  fixtures::ScopedLogCapture log(log::Level::Debug);
  auto context = capture();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->process_name, "MSEdge.exe");
  EXPECT_EQ(context->browser_url, "https://second.example/b");
  EXPECT_TRUE(log->contains(log::Level::Debug, "[CONTEXT] Detected browser: MSEdge.exe"));
  EXPECT_TRUE(log->contains(log::Level::Debug, "[CONTEXT] Successfully extracted URL: https://second.example/b"));
}

TEST_F(CaptureTest, NonBrowserStartsNoAddressThread) {
  automation_->hang(Step::InitializeThread);
  foreground(u"Doc", u"/usr/bin/editor");
  fixtures::ScopedLogCapture log(log::Level::Debug);
  EXPECT_EQ(capture()->browser_url, std::nullopt);
  EXPECT_TRUE(log->messages(log::Level::Warn).empty());
  automation_->release_hangs();
}

TEST_F(CaptureTest, HungAutomationKeepsTitleAndProcess) {
  capture_.address_wait = 50ms;
  automation_->hang(Step::Root);
  foreground(u"Slow page", u"chrome");
  fixtures::ScopedLogCapture log(log::Level::Warn);
  auto context = capture();
  automation_->release_hangs();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->window_title, "Slow page");
  EXPECT_EQ(context->process_name, "chrome");
  EXPECT_EQ(context->browser_url, std::nullopt);
  EXPECT_TRUE(log->contains(log::Level::Warn, "[CONTEXT] URL extraction timed out after 2 seconds"));
}

struct AddressCase {
  const char* shown;
  std::optional<std::string> address;
};

class AddressBarText : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressBarText, IsPrefixedAndChecked) {
  SimUiAutomation automation;
  automation.set_tree({browser_window(GetParam().shown)});
  auto address = read_address_bar_url(automation, kPid);
  ASSERT_TRUE(address.has_value()) << address.error().message();
  EXPECT_EQ(*address, GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AddressBarText,
    ::testing::Values(AddressCase{"example.com/path", "https://example.com/path"},
                      AddressCase{"https://example.com", "https://example.com"},
                      AddressCase{"http://example.com", "http://example.com"},
                      AddressCase{"http://intranet", std::nullopt},
                      AddressCase{"localhost:3000", "https://localhost:3000"},
                      AddressCase{"HTTPS://Example.com", "https://HTTPS://Example.com"},
                      AddressCase{"what to cook tonight", std::nullopt},
                      AddressCase{"", std::nullopt}));

struct StepFailure {
  Step step;
  const char* message;
};

class AddressSteps : public ::testing::TestWithParam<StepFailure> {};

TEST_P(AddressSteps, FailWithTheStepsText) {
  SimUiAutomation automation;
  automation.set_tree({browser_window("example.com")});
  automation.fail(GetParam().step, "boom");
  auto address = read_address_bar_url(automation, kPid);
  ASSERT_FALSE(address.has_value());
  EXPECT_EQ(address.error().message(), std::string("Platform error: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AddressSteps,
    ::testing::Values(StepFailure{Step::InitializeThread, "Failed to initialize COM: boom"},
                      StepFailure{Step::Connect, "Failed to initialize UI Automation: boom"},
                      StepFailure{Step::Root, "Failed to get root element: boom"},
                      StepFailure{Step::ProcessWindow, "Failed to find window element: boom"},
                      StepFailure{Step::FirstEdit, "Address bar not found"},
                      StepFailure{Step::Value, "Failed to get value property: boom"}));

TEST(AddressShapes, MissingPiecesFail) {
  SimUiAutomation automation;
  automation.set_tree({browser_window("example.com", false, kPid + 1)});
  EXPECT_TRUE(read_address_bar_url(automation, kPid).error().message().starts_with(
      "Platform error: Failed to find window element: "));

  automation.set_tree({SimElement{Kind::Window, kPid, false, os::NotText{"-"}, {}}});
  EXPECT_EQ(read_address_bar_url(automation, kPid).error().message(), "Platform error: Address bar not found");

  automation.set_tree({SimElement{Kind::Window, kPid, false, os::NotText{"-"},
                                  {SimElement{Kind::Edit, kPid, false, os::NotText{"not a string"}, {}}}}});
  EXPECT_EQ(read_address_bar_url(automation, kPid).error().message(),
            "Platform error: Failed to get string value: not a string");
}

}  // namespace
}  // namespace velloran::platform::windows
