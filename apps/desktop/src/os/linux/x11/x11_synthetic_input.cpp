#include "os/linux/x11/x11_synthetic_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fmt/format.h>

#include "os/linux/x11/x11_keymap.h"
#include "os/linux/x11/x11_typing.h"
#include "support/utf16.h"
#include "support/utf8.h"

namespace velloran::os::linux_os {

X11SyntheticInput::X11SyntheticInput(std::string display_name, std::shared_ptr<InjectionLedger> ledger)
    : ledger_(std::move(ledger)), connection_(std::move(display_name)) {}

Expected<void, std::string> X11SyntheticInput::with_xtest(
    const std::function<Expected<void, std::string>(_XDisplay*)>& work) {
  Expected<void, std::string> result;
  auto used = connection_.use([&](Display* display) {
    if (!has_xtest_) {
      int event_base = 0, error_base = 0, major = 0, minor = 0;
      has_xtest_ = XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != False;
    }
    result = *has_xtest_ ? work(display) : std::unexpected(std::string("the display has no XTest extension"));
  });
  if (!used) return forward_error(used);
  return result;
}

Expected<void, std::string> X11SyntheticInput::send_key(std::uint32_t vk_code, KeyDirection direction) {
  return with_xtest([&](Display* display) -> Expected<void, std::string> {
    // Read for every key: a layout switch moves the letters of the paste chords.
    unsigned keycode = X11KeyMap(display).keycode_to_send(vk_code);
    if (keycode == 0) return std::unexpected(fmt::format("no key of this keyboard is virtual key 0x{:X}", vk_code));
    bool down = direction == KeyDirection::Down;
    ledger_->record(keycode, down);
    if (!XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime)) {
      ledger_->withdraw_newest();
      return std::unexpected(std::string("the display refused the synthetic key event"));
    }
    XFlush(display);
    return {};
  });
}

Expected<void, std::string> X11SyntheticInput::send_characters(WindowId, std::u16string_view units) {
  std::u32string text;
  const std::string utf8 = support::utf16_to_utf8_lossy(units);
  for (std::size_t at = 0; at < utf8.size();) text.push_back(support::decode_utf8(utf8, at).value_or(U'\uFFFD'));
  return with_xtest([&](Display* display) { return type_text(display, *ledger_, text); });
}

}  // namespace velloran::os::linux_os
