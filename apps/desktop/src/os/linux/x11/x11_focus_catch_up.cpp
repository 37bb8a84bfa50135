#include "os/linux/x11/x11_focus_catch_up.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <thread>

namespace velloran::os::linux_os {

namespace {

using namespace std::chrono_literals;

// A program that does not answer pings may be busy for a while; this is well beyond the time a
// desktop program takes to get to its queued keys.
constexpr auto kUnansweredSettle = 1s;
// A program that takes pings but is stuck gets no longer than this: the typing must end.
constexpr auto kPingLimit = 2s;

// The window of the focus or above it that takes the window manager's ping.
std::optional<Window> pinged_window(Display* display, Atom ping) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  for (Window window = focus; window != 0 && window != PointerRoot && window != root;) {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
      bool takes_ping = false;
      for (int i = 0; i < count; ++i) takes_ping |= protocols[i] == ping;
      XFree(protocols);
      if (takes_ping) return window;
      // The program's top-level window, which takes no ping.
      return std::nullopt;
    }
    Window parent = 0, tree_root = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, window, &tree_root, &parent, &children, &n)) return std::nullopt;
    if (children) XFree(children);
    window = parent;
  }
  return std::nullopt;
}

bool is_answer(const XEvent& event, Atom protocols, Atom ping, long token) {
  const XClientMessageEvent& message = event.xclient;
  return event.type == ClientMessage && message.message_type == protocols && message.format == 32 &&
         static_cast<Atom>(message.data.l[0]) == ping && message.data.l[1] == token;
}

// Sends a ping to the window and waits for its answer, which the program sends to the root
// window; whether it came in time.
bool ping_answered(Display* display, Window window, Atom protocols, Atom ping) {
  // Told apart from the window manager's own pings, which carry server times in milliseconds.
  const long token = static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x3FFFFFFF) |
                     (1L << 30);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = token;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + kPingLimit;
  bool answered = false;
  while (!answered) {
    while (!answered && XPending(display) > 0) {
      XNextEvent(display, &event);
      answered = is_answer(event, protocols, ping, token);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (answered || left <= 0ms) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
  XSelectInput(display, root, NoEventMask);
  return answered;
}

}  // namespace

void wait_for_focus_to_catch_up(Display* display) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  const auto window = pinged_window(display, ping);
  if (!window || !ping_answered(display, *window, protocols, ping)) std::this_thread::sleep_for(kUnansweredSettle);
  // The notices of our own changes of the map and whatever else came are of no use here.
  XSync(display, True);
}

}  // namespace velloran::os::linux_os
