#include <gtest/gtest.h>

#include <string>

#include "chromium_browser.h"
#include "eventually.h"
#include "loopback_page.h"
#include "os/linux/atspi/atspi_automation.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "platform/windows/context.h"
#include "services/context_service.h"
#include "x11_desktop_fixture.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPageTitle = "Velloran address page";

using ChromiumAddressTest = X11DesktopFixture;

TEST_F(ChromiumAddressTest, TheActiveChromiumWindowGivesItsAddress) {
  fixtures::LoopbackPage page(kPageTitle);
  const std::string path = "/page.html";
  auto browser = fixtures::ChromiumBrowser::start(display(), page.url(path));
  ASSERT_TRUE(browser.has_value()) << browser.error();
  const std::uint32_t pid = (*browser)->pid();

  std::optional<unsigned long> window;
  ASSERT_TRUE(fixtures::eventually([&] { return (window = client_->find_window(pid, kPageTitle)).has_value(); },
      fixtures::slow::kWebEngine));
  client_->set_active_window(*window);

  // Chromium shows a plain http address without its scheme.
  auto automation = std::make_shared<os::linux_os::AtspiAutomation>();
  const std::string expected = "https://127.0.0.1:" + std::to_string(page.port()) + path;
  ASSERT_TRUE(fixtures::eventually(
      [&] {
        auto address = platform::windows::read_address_bar_url(*automation, pid);
        return address && *address == expected;
      },
      fixtures::slow::kWebEngine));

  services::ContextAwarenessService service(
      std::chrono::milliseconds(100), true,
      platform::windows::context_source(
          {std::make_shared<os::linux_os::X11DesktopWindows>(display()), automation, &support::SystemClock::instance()}));
  auto context = service.capture_context();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->process_name, "chromium");
  EXPECT_NE(context->window_title.find(kPageTitle), std::string::npos) << context->window_title;
  EXPECT_EQ(context->browser_url, expected);
}

}  // namespace
}  // namespace velloran::testing
