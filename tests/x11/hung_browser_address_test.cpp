// Address reads through the accessibility bus when one browser stops answering: the next
// capture of a browser that answers still gets its address in time, and no address thread is
// left waiting.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "child_process.h"
#include "eventually.h"
#include "os/linux/atspi/atspi_automation.h"
#include "process_tree.h"
#include "platform/windows/context.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "x11_desktop_fixture.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;

// A browser's window as the accessibility tree shows it: a frame with an entry holding the address.
constexpr std::string_view kBrowserStandIn = R"(
import sys, gi
gi.require_version('Gtk', '3.0')
gi.require_version('Atk', '1.0')
from gi.repository import Gtk, Atk
window = Gtk.Window(title='stand-in')
entry = Gtk.Entry()
entry.set_text(sys.argv[1])
entry.get_accessible().set_role(Atk.Role.ENTRY)
window.add(entry)
window.show_all()
Gtk.main()
)";

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

class HungBrowserAddress : public X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    auto bus = fixtures::SessionBus::start();
    ASSERT_TRUE(bus.has_value()) << bus.error();
    bus_.emplace(std::move(*bus));
    // Our own accessibility calls find the bus through the session bus, as the stand-ins do.
    for (const auto& [name, value] : bus_->environment()) setenv(name.c_str(), value.c_str(), 1);
    std::ofstream(script()) << kBrowserStandIn;
  }
  void TearDown() override {
    for (auto& browser : browsers_) kill(browser.pid(), SIGCONT);
    browsers_.clear();
  }

  std::filesystem::path script() const { return dir_.path() / "browser_stand_in.py"; }

  // A stand-in showing the address, once its address can be read.
  std::uint32_t start_browser(const std::string& address) {
    auto environment = bus_->environment();
    environment["DISPLAY"] = display();
    auto child = fixtures::ChildProcess::start({"/usr/bin/python3", script().string(), address}, environment);
    EXPECT_TRUE(child.has_value()) << child.error();
    if (!child) return 0;
    const auto pid = static_cast<std::uint32_t>(child->pid());
    browsers_.push_back(std::move(*child));
    EXPECT_TRUE(fixtures::eventually(
        [&] {
          auto read = platform::windows::read_address_bar_url(*automation_, pid);
          return read && *read == "https://" + address;
        },
        fixtures::slow::kWebEngine));
    return pid;
  }

  fixtures::TempDir dir_{"hung_browser"};
  std::optional<fixtures::SessionBus> bus_;
  std::shared_ptr<os::linux_os::AtspiAutomation> automation_ = std::make_shared<os::linux_os::AtspiAutomation>();
  std::vector<fixtures::ChildProcess> browsers_;
};

TEST_F(HungBrowserAddress, ACaptureAfterAHungBrowserGetsItsAddressInTime) {
  const auto hung = start_browser("hung.example.org/page");
  const auto answering = start_browser("answering.example.org/page");
  ASSERT_TRUE(hung && answering);
  const std::size_t threads_before = thread_count();
  ASSERT_TRUE(fixtures::stop_process(static_cast<pid_t>(hung)));

  platform::windows::ContextCapture capture{nullptr, automation_, &support::SystemClock::instance(), 2000ms};
  EXPECT_EQ(platform::windows::extract_browser_url(capture, hung), std::nullopt);
  // Within its own wait: a capture that timed out has no address.
  EXPECT_EQ(platform::windows::extract_browser_url(capture, answering), "https://answering.example.org/page");
  // The hung browser's address thread has given up by now, not when the browser wakes.
  EXPECT_TRUE(fixtures::eventually([&] { return thread_count() <= threads_before; }))
      << thread_count() << " threads, " << threads_before << " before";
}

}  // namespace
}  // namespace velloran::testing
