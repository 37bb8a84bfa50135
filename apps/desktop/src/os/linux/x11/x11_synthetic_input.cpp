#include "os/linux/x11/x11_synthetic_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fmt/format.h>

#include "os/linux/x11/x11_typing.h"
#include "support/utf16.h"
#include "support/utf8.h"

namespace velloran::os::linux_os {

X11SyntheticInput::X11SyntheticInput(std::string display_name, std::shared_ptr<InjectionLedger> ledger)
    : ledger_(std::move(ledger)), connection_(std::move(display_name)) {}

Expected<void, std::string> X11SyntheticInput::send_key(std::uint32_t vk_code, KeyDirection direction) {
  Expected<void, std::string> result;
  auto used = connection_.use([&](Display* display, const X11KeyMap& keymap) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
      result = std::unexpected(std::string("the display has no XTest extension"));
      return;
    }
    unsigned keycode = keymap.keycode_to_send(vk_code);
    if (keycode == 0) {
      result = std::unexpected(fmt::format("no key of this keyboard is virtual key 0x{:X}", vk_code));
      return;
    }
    bool down = direction == KeyDirection::Down;
    ledger_->record(keycode, down);
    if (!XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime)) {
      ledger_->withdraw_newest();
      result = std::unexpected(std::string("the display refused the synthetic key event"));
      return;
    }
    XFlush(display);
  });
  if (!used) return forward_error(used);
  return result;
}

Expected<void, std::string> X11SyntheticInput::send_characters(WindowId, std::u16string_view units) {
  std::u32string text;
  const std::string utf8 = support::utf16_to_utf8_lossy(units);
  for (std::size_t at = 0; at < utf8.size();) text.push_back(support::decode_utf8(utf8, at).value_or(U'\uFFFD'));
  Expected<void, std::string> result;
  auto used = connection_.use([&](Display* display, const X11KeyMap&) { result = type_text(display, *ledger_, text); });
  if (!used) return forward_error(used);
  return result;
}

}  // namespace velloran::os::linux_os
