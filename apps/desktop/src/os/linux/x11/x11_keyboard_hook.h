#pragma once
// The keyboard hook on X11. Each installed hook has its own connection and reads raw key
// events (XInput 2.1) of every keyboard on the root window. X11 cannot take back a key once
// delivered, so the keys the procedure may swallow are held with a synchronous passive grab
// and let go or replayed after the procedure's answer. Events from the XTest device count as
// injected, and those our synthetic input wrote into the shared ledger carry our tag.

#include <memory>
#include <optional>
#include <string>

#include "os/keyboard_hook.h"
#include "os/linux/x11/x11_followed_keymap.h"
#include "os/linux/x11/x11_injection_ledger.h"
#include "os/linux/x11/x11_lazy_connection.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class X11KeyboardHook final : public KeyboardHook {
 public:
  // An empty display name means $DISPLAY.
  X11KeyboardHook(std::string display_name, std::shared_ptr<InjectionLedger> ledger);

  std::unique_ptr<MessageLoop> create_message_loop() override;
  Expected<std::unique_ptr<InstalledHook>, std::string> install(MessageLoop& loop, KeyboardProcedure procedure,
                                                                     SwallowableKeys swallowable) override;
  bool is_key_down(std::uint32_t vk_code) const override;
  std::optional<ScreenPoint> cursor_position() const override;

 private:
  std::string display_name_;
  std::shared_ptr<InjectionLedger> ledger_;
  mutable LazyConnection queries_;
  // The queries' key map, made at the first key-state query; touched only in their turns.
  mutable std::optional<FollowedKeyMap> keymap_;
};

}  // namespace velloran::os::linux_os
