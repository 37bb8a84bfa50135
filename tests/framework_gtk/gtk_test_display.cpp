#include "gtk_test_display.h"

#include <cstdlib>
#include <memory>

#include "session_bus.h"
#include "xvfb_server.h"

namespace velloran::fixtures {
namespace {

struct Display {
  SessionBus bus;
  XvfbServer xvfb;
};

}  // namespace

const std::string& gtk_test_display() {
  static const std::unique_ptr<Display> display = [] {
    auto bus = SessionBus::start();
    auto xvfb = XvfbServer::start();
    if (!bus || !xvfb) return std::unique_ptr<Display>();
    for (const auto& [key, value] : bus->environment()) setenv(key.c_str(), value.c_str(), 1);
    setenv("DISPLAY", xvfb->display_name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return std::make_unique<Display>(Display{std::move(*bus), std::move(*xvfb)});
  }();
  static const std::string none;
  return display ? display->xvfb.display_name() : none;
}

}  // namespace velloran::fixtures
