#include "xembed_tray_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <stdexcept>
#include <string>

#include "os/linux/x11/x11_display.h"

namespace velloran::fixtures {
namespace {

constexpr long kRequestDock = 0;

// The next event within what is left of the limit.
bool next_event(Display* display, std::chrono::steady_clock::time_point deadline, XEvent& event) {
  while (!XPending(display)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
  XNextEvent(display, &event);
  return true;
}

}  // namespace

XEmbedTrayHost::XEmbedTrayHost(const std::string& display_name)
    : display_(os::linux_os::open_display(display_name).value_or(nullptr).release()) {
  if (!display_) throw std::runtime_error("cannot open test display " + display_name);
  const int screen = DefaultScreen(display_);
  Window root = RootWindow(display_, screen);
  owner_ = XCreateSimpleWindow(display_, root, -1, -1, 1, 1, 0, 0, 0);
  Atom selection = XInternAtom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  XSetSelectionOwner(display_, selection, owner_, CurrentTime);
  long horizontal = 0;
  XChangeProperty(display_, owner_, XInternAtom(display_, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = XInternAtom(display_, "MANAGER", False);
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(selection);
  announce.xclient.data.l[2] = static_cast<long>(owner_);
  XSendEvent(display_, root, False, StructureNotifyMask, &announce);
  XSync(display_, False);
}

XEmbedTrayHost::~XEmbedTrayHost() {
  XDestroyWindow(display_, owner_);
  XCloseDisplay(display_);
}

std::optional<unsigned long> XEmbedTrayHost::wait_for_dock(std::chrono::milliseconds limit) {
  const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (XEvent event; next_event(display_, deadline, event);) {
    if (event.type != ClientMessage || event.xclient.message_type != opcode) continue;
    if (event.xclient.data.l[1] != kRequestDock) continue;
    const auto icon = static_cast<Window>(event.xclient.data.l[2]);
    // Its end is what wait_for_undock looks for.
    os::linux_os::ProtocolErrorTrap trap(display_);
    XSelectInput(display_, icon, StructureNotifyMask);
    XSync(display_, False);
    return icon;
  }
  return std::nullopt;
}

bool XEmbedTrayHost::wait_for_undock(unsigned long icon, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (XEvent event; next_event(display_, deadline, event);) {
    if (event.type == DestroyNotify && event.xdestroywindow.window == icon) return true;
  }
  return false;
}

}  // namespace velloran::fixtures
