#pragma once
// A scripted keyboard for tests. Injected events go through the installed procedures on the
// threads that pump their loops, newest hook first, as the desktop would deliver them; the
// sim records what reached the focused application.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/keyboard_hook.h"
#include "support/expected.h"

namespace velloran::os::sim {

class SimKeyboardHook final : public KeyboardHook {
 public:
  SimKeyboardHook();

  std::unique_ptr<MessageLoop> create_message_loop() override;
  // A Swallow for a key outside the swallowable set is passed on, as on X11.
  Expected<std::unique_ptr<InstalledHook>, std::string> install(MessageLoop& loop, KeyboardProcedure procedure,
                                                                     SwallowableKeys swallowable) override;
  bool is_key_down(std::uint32_t vk_code) const override;
  std::optional<ScreenPoint> cursor_position() const override;

  // Delivers one event and answers whether it reached the application. A hook whose loop does
  // not answer within the delivery limit is skipped, as the desktop does. The key state
  // follows every event that is not swallowed.
  HookVerdict inject(KeyEvent event);
  // A physical key-down or key-up.
  HookVerdict press(std::uint32_t vk_code);
  HookVerdict release(std::uint32_t vk_code);

  // The generic codes 0x10, 0x11 and 0x12 read as down while either side is down.
  void set_key_state(std::uint32_t vk_code, bool down);
  void set_cursor_position(std::optional<ScreenPoint> position);
  // Installation fails with this text until cleared with nullopt.
  void refuse_installation(std::optional<std::string> system_text);
  // While held, install() blocks; release lets the waiting installs go on.
  void hold_installation();
  void release_installation();
  // Makes the pump of every existing loop fail: a running loop ends, one not yet running ends
  // as soon as it starts.
  void fail_message_loops();

  std::size_t installed_hooks() const;
  // Loops made and not yet destroyed: whoever pumps a loop, or is about to, still holds it.
  std::size_t live_message_loops() const;
  // Waits until the count reaches the wanted value; false on time-out.
  bool wait_for_installed_hooks(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits until some thread blocks in a held install().
  bool wait_for_held_install(std::chrono::milliseconds limit) const;
  // Waits until quit() was called on some loop.
  bool wait_for_quit_requested(std::chrono::milliseconds limit) const;

  std::vector<KeyEvent> delivered() const;
  std::vector<KeyEvent> swallowed() const;
  std::size_t key_state_queries() const;
  void set_delivery_limit(std::chrono::milliseconds limit);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace velloran::os::sim
