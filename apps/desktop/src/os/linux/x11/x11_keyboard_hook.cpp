#include "os/linux/x11/x11_keyboard_hook.h"

#include <X11/Xlib.h>

#include "os/linux/x11/x11_hook_connection.h"
#include "os/linux/x11/x11_message_loop.h"

namespace velloran::os::linux_os {

namespace {

class X11InstalledHook final : public InstalledHook {
 public:
  explicit X11InstalledHook(std::shared_ptr<HookConnection> connection) : connection_(std::move(connection)) {}
  ~X11InstalledHook() override { connection_->close(); }

 private:
  std::shared_ptr<HookConnection> connection_;
};

}  // namespace

X11KeyboardHook::X11KeyboardHook(std::string display_name, std::shared_ptr<InjectionLedger> ledger)
    : display_name_(std::move(display_name)), ledger_(std::move(ledger)), queries_(display_name_) {}

std::unique_ptr<MessageLoop> X11KeyboardHook::create_message_loop() { return std::make_unique<X11MessageLoop>(); }

Expected<std::unique_ptr<InstalledHook>, std::string> X11KeyboardHook::install(MessageLoop& loop,
                                                                                   KeyboardProcedure procedure,
                                                                                   SwallowableKeys swallowable) {
  auto* x11_loop = dynamic_cast<X11MessageLoop*>(&loop);
  if (!x11_loop) return std::unexpected(std::string("the message loop does not belong to this keyboard"));
  auto connection = HookConnection::open(display_name_, ledger_, std::move(procedure), std::move(swallowable));
  if (!connection) return forward_error(connection);
  x11_loop->attach(*connection);
  return std::make_unique<X11InstalledHook>(std::move(*connection));
}

bool X11KeyboardHook::is_key_down(std::uint32_t vk_code) const {
  bool down = false;
  (void)queries_.use([&](Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    if (!keymap_) keymap_.emplace(display);
    for (unsigned keycode : keymap_->after_round_trip(display).keycodes_of(vk_code))
      if (keycode < 256 && (keys[keycode / 8] >> (keycode % 8)) & 1) down = true;
  });
  return down;
}

std::optional<ScreenPoint> X11KeyboardHook::cursor_position() const {
  std::optional<ScreenPoint> point;
  (void)queries_.use([&](Display* display) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned mask = 0;
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y,
                      &mask))
      point = ScreenPoint{root_x, root_y};
  });
  return point;
}

}  // namespace velloran::os::linux_os
