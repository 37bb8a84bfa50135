#pragma once
// Synthetic key events into the sim keyboard, tagged as this program's own.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/sim/sim_keyboard_hook.h"
#include "os/synthetic_input.h"
#include "support/expected.h"

namespace velloran::os::sim {

class SimSyntheticInput final : public SyntheticInput {
 public:
  explicit SimSyntheticInput(std::shared_ptr<SimKeyboardHook> keyboard);

  Expected<void, std::string> send_key(std::uint32_t vk_code, KeyDirection direction) override;
  Expected<void, std::string> send_characters(WindowId target, std::u16string_view units) override;

  // Every event sent, in order, with the verdict the keyboard's hooks gave it.
  struct Sent {
    KeyEvent event;
    HookVerdict verdict;
  };
  std::vector<Sent> sent() const;
  // Every character message, one per unit.
  struct CharMessage {
    WindowId target;
    std::uint32_t message;
    char16_t unit;
    std::int64_t lparam;
  };
  std::vector<CharMessage> char_messages() const;
  // Called, outside the lock, after each send_characters with its target and units.
  void on_characters(std::function<void(WindowId, std::u16string_view)> observer);
  // The next sends of keys and characters fail with this text until cleared with nullopt.
  void fail_with(std::optional<std::string> error);
  // Only sends of this virtual key fail, as on a keyboard that has no key for it.
  void fail_key(std::uint32_t vk_code, std::string error);

 private:
  std::shared_ptr<SimKeyboardHook> keyboard_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::vector<CharMessage> char_messages_;
  std::function<void(WindowId, std::u16string_view)> characters_observer_;
  std::optional<std::string> failure_;
  std::optional<std::pair<std::uint32_t, std::string>> key_failure_;
};

}  // namespace velloran::os::sim
