#include "os/linux/x11/x11_display.h"

#include <X11/Xlib.h>

#include <mutex>

#include <fmt/format.h>

#include "os/linux/x11/log_targets.h"
#include "support/log.h"

namespace velloran::os::linux_os {

namespace {

thread_local ProtocolErrorTrap* current_trap = nullptr;

int log_protocol_error(Display* display, XErrorEvent* error) {
  if (ProtocolErrorTrap::catch_error(display)) return 0;
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  log::debug(kX11LogTarget, "X request {} failed: {}", static_cast<int>(error->request_code), text);
  return 0;
}

}  // namespace

void DisplayCloser::operator()(_XDisplay* display) const {
  if (display) XCloseDisplay(display);
}

std::string resolved_display_name(const std::string& name) {
  const char* resolved = XDisplayName(name.empty() ? nullptr : name.c_str());
  return resolved ? resolved : "";
}

Expected<DisplayPtr, std::string> open_display(const std::string& name) {
  static std::once_flag handler_installed;
  std::call_once(handler_installed, [] { XSetErrorHandler(log_protocol_error); });
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display) return std::unexpected(fmt::format("cannot open display \"{}\"", resolved_display_name(name)));
  return DisplayPtr(display);
}

ProtocolErrorTrap::ProtocolErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  // Answers to earlier requests belong to no trap.
  XSync(display_, False);
  current_trap = this;
}

ProtocolErrorTrap::~ProtocolErrorTrap() {
  XSync(display_, False);
  current_trap = outer_;
}

bool ProtocolErrorTrap::sync_failed() {
  XSync(display_, False);
  return errors_ > 0;
}

bool ProtocolErrorTrap::catch_error(Display* display) {
  for (ProtocolErrorTrap* trap = current_trap; trap; trap = trap->outer_)
    if (trap->display_ == display) {
      ++trap->errors_;
      return true;
    }
  return false;
}

}  // namespace velloran::os::linux_os
