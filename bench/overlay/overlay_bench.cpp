// The running program in its own desktop: the time from an XTest press of the hotkey (Right
// Ctrl) to the overlay window's MapNotify, over 20 presses; the median against the 50 ms goal,
// of which the coordinator loop's waits take about 20 ms. Each press is released at once, and
// the next comes once the overlay is gone again.
//   overlay_bench [--presses N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.h"
// Xlib's macros last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace velloran;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The next event of the type on the root's children, or false after the limit.
bool wait_for(Display* display, int type, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == type) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

void key(Display* display, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), down ? True : False, CurrentTime);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  int presses = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--presses") presses = std::atoi(argv[i + 1]);

  fixtures::DesktopSessionOptions options;
  options.settings = settings::AppSettings::default_settings(false);
  options.settings->onboarding_completed = true;
  options.settings->start_hidden = true;
  options.with_model = true;
  auto session = fixtures::DesktopSession::start(options);
  if (!session) return std::fprintf(stderr, "desktop session: %s\n", session.error().c_str()), 1;
  auto& desktop = **session;
  if (auto started = desktop.start_program(); !started) return std::fprintf(stderr, "%s\n", started.error().c_str()), 1;
  if (!desktop.wait_until_program_runs() || !desktop.tray_watcher().wait_for_item())
    return std::fprintf(stderr, "the program did not come up\n"), 1;

  Display* display = XOpenDisplay(desktop.display_name().c_str());
  if (!display) return std::fprintf(stderr, "no display\n"), 1;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);

  std::vector<double> latencies;
  for (int i = 0; i < presses; ++i) {
    const auto pressed = Clock::now();
    key(display, true);
    const bool mapped = wait_for(display, MapNotify, std::chrono::seconds(2));
    const auto shown = Clock::now();
    key(display, false);
    if (mapped) latencies.push_back(ms(shown - pressed));
    // The next press counts only once the dictation is over and the overlay hidden.
    wait_for(display, UnmapNotify, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XSync(display, True);
  }
  XCloseDisplay(display);
  desktop.stop_program();

  if (latencies.empty()) return std::fprintf(stderr, "the overlay never mapped\n"), 1;
  std::sort(latencies.begin(), latencies.end());
  const double median = latencies[latencies.size() / 2];
  std::printf("hotkey press -> overlay MapNotify: median %.1f ms over %zu of %d presses (min %.1f, max %.1f); goal < 50 ms: %s\n",
              median, latencies.size(), presses, latencies.front(), latencies.back(), median < 50 ? "met" : "missed");
  return 0;
}
