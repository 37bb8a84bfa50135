#pragma once
// Synthetic keys through XTest. Each is written into the ledger the keyboard hook reads
// before it is sent, so the hook knows it as ours.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/linux/x11/x11_injection_ledger.h"
#include "os/linux/x11/x11_lazy_connection.h"
#include "os/synthetic_input.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class X11SyntheticInput final : public SyntheticInput {
 public:
  X11SyntheticInput(std::string display_name, std::shared_ptr<InjectionLedger> ledger);

  Expected<void, std::string> send_key(std::uint32_t vk_code, KeyDirection direction) override;
  // XTest cannot address a window: the characters go to the input focus, whatever the target.
  Expected<void, std::string> send_characters(WindowId target, std::u16string_view units) override;

 private:
  // The work on the connection, once the display is known to have XTest.
  Expected<void, std::string> with_xtest(const std::function<Expected<void, std::string>(_XDisplay*)>& work);

  std::shared_ptr<InjectionLedger> ledger_;
  LazyConnection connection_;
  // Asked once: an open connection's display keeps its extensions. Touched only in its turns.
  std::optional<bool> has_xtest_;
};

}  // namespace velloran::os::linux_os
