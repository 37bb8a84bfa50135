#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "eventually.h"
#include "os/linux/atspi/atspi_automation.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "services/context_service.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "x11_desktop_fixture.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPageTitle = "Velloran address page";

// One page over plain HTTP on 127.0.0.1, for every request.
class LoopbackPage {
 public:
  LoopbackPage() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(socket_, 8) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot listen on the loopback");
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] { serve(); });
  }
  ~LoopbackPage() {
    shutdown(socket_, SHUT_RDWR);
    server_.join();
    close(socket_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (true) {
      int client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      char request[4096];
      (void)!read(client, request, sizeof request);
      std::string body = std::string("<html><head><title>") + kPageTitle + "</title></head><body>page</body></html>";
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
      (void)!write(client, reply.data(), reply.size());
      close(client);
    }
  }
  int socket_;
  int port_ = 0;
  std::thread server_;
};

// This process joins the test's session bus for its accessibility calls.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const fixtures::EnvironmentChanges& changes) {
    for (const auto& [name, value] : changes) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using ChromiumAddressTest = X11DesktopFixture;

TEST_F(ChromiumAddressTest, TheActiveChromiumWindowGivesItsAddress) {
  auto bus = fixtures::SessionBus::start();
  ASSERT_TRUE(bus.has_value()) << bus.error();
  auto environment = bus->environment();
  environment["DISPLAY"] = display();
  ScopedEnvironment joined(environment);

  LoopbackPage page;
  fixtures::TempDir profile("chromium-profile");
  const std::string path = "/page.html";
  // Chromium builds its accessibility tree only when asked; this asks for this browser only,
  // the session's switch stays as it is.
  auto browser_environment = environment;
  browser_environment["ACCESSIBILITY_ENABLED"] = "1";
  auto chromium = fixtures::ChildProcess::start(
      {"/usr/lib/chromium/chromium", "--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
       "--no-default-browser-check", "--disable-gpu", "--password-store=basic", "--user-data-dir=" + profile.path().string(),
       "http://127.0.0.1:" + std::to_string(page.port()) + path},
      browser_environment);
  ASSERT_TRUE(chromium.has_value()) << chromium.error();
  const auto pid = static_cast<std::uint32_t>(chromium->pid());

  std::optional<unsigned long> window;
  ASSERT_TRUE(fixtures::eventually([&] { return (window = client_->find_window(pid, kPageTitle)).has_value(); }, 60s));
  client_->set_active_window(*window);

  auto automation = std::make_shared<os::linux_os::AtspiAutomation>();
  const std::string expected = "https://127.0.0.1:" + std::to_string(page.port()) + path;
  ASSERT_TRUE(fixtures::eventually(
      [&] {
        auto address = platform::windows::read_address_bar_url(*automation, pid);
        return address && *address == expected;
      },
      60s));

  services::ContextAwarenessService service(
      std::chrono::milliseconds(100), true,
      {std::make_shared<os::linux_os::X11DesktopWindows>(display()), automation, &support::SystemClock::instance()});
  auto context = service.capture_context();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->process_name, "chromium");
  EXPECT_NE(context->window_title.find(kPageTitle), std::string::npos) << context->window_title;
  EXPECT_EQ(context->browser_url, expected);
}

}  // namespace
}  // namespace velloran::testing
