// How long the start of a dictation waits for its context, the cache empty each time: a plain
// window (target under 2 ms) and Chromium with its address read through the accessibility
// tree (target under 200 ms).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "chromium_browser.h"
#include "eventually.h"
#include "loopback_page.h"
#include "os/linux/atspi/atspi_automation.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "platform/windows/context.h"
#include "services/context_service.h"
#include "support/clock.h"
#include "x11_test_client.h"
#include "xvfb_server.h"

namespace {

using namespace velloran;
using Millis = std::chrono::duration<double, std::milli>;

struct Timing {
  double median;
  double p95;
};

Timing measure(services::ContextAwarenessService& service, int rounds) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    (void)service.clear_cache();
    auto start = std::chrono::steady_clock::now();
    auto context = service.capture_context();
    samples.push_back(Millis(std::chrono::steady_clock::now() - start).count());
    if (!context) std::fprintf(stderr, "capture failed: %s\n", context.error().message().c_str());
  }
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 95 / 100)]};
}

void report(const char* what, Timing timing, double target_ms) {
  std::printf("%-28s median %8.3f ms  p95 %8.3f ms  target %6.1f ms  p95/target %.2f\n", what, timing.median,
              timing.p95, target_ms, timing.p95 / target_ms);
}

}  // namespace

int main() {
  auto server = fixtures::XvfbServer::start();
  if (!server) {
    std::fprintf(stderr, "no display: %s\n", server.error().c_str());
    return 1;
  }
  fixtures::X11TestClient client(server->display_name());
  auto windows = std::make_shared<os::linux_os::X11DesktopWindows>(server->display_name());
  auto automation = std::make_shared<os::linux_os::AtspiAutomation>();
  services::ContextAwarenessService service(
      std::chrono::milliseconds(100), true,
      platform::windows::context_source({windows, automation, &support::SystemClock::instance()}));

  client.set_active_window(
      client.create_window({.net_wm_name = "Plain window", .pid = static_cast<std::uint32_t>(getpid())}));
  report("plain window", measure(service, 200), 2.0);

  constexpr const char* kTitle = "Velloran bench page";
  fixtures::LoopbackPage page(kTitle);
  auto browser = fixtures::ChromiumBrowser::start(server->display_name(), page.url("/bench.html"));
  if (!browser) {
    std::fprintf(stderr, "no browser: %s\n", browser.error().c_str());
    return 1;
  }
  std::optional<unsigned long> window;
  if (!fixtures::eventually([&] { return (window = client.find_window((*browser)->pid(), kTitle)).has_value(); },
                            fixtures::slow::kWebEngine) ||
      !fixtures::eventually(
          [&] {
            auto address = platform::windows::read_address_bar_url(*automation, (*browser)->pid());
            return address && address->has_value();
          },
          fixtures::slow::kWebEngine)) {
    std::fprintf(stderr, "the browser's address bar did not appear\n");
    return 1;
  }
  client.set_active_window(*window);
  report("chromium with its address", measure(service, 30), 200.0);
  return 0;
}
