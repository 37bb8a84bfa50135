#pragma once
// Synthetic key events into the sim keyboard, tagged as this program's own.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/sim/sim_keyboard_hook.h"
#include "os/synthetic_input.h"

namespace velloran::os::sim {

class SimSyntheticInput final : public SyntheticInput {
 public:
  explicit SimSyntheticInput(std::shared_ptr<SimKeyboardHook> keyboard);

  std::expected<void, std::string> send_key(std::uint32_t vk_code, KeyDirection direction) override;

  // Every event sent, in order, with the verdict the keyboard's hooks gave it.
  struct Sent {
    KeyEvent event;
    HookVerdict verdict;
  };
  std::vector<Sent> sent() const;
  // The next sends fail with this text until cleared with nullopt.
  void fail_with(std::optional<std::string> error);

 private:
  std::shared_ptr<SimKeyboardHook> keyboard_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::optional<std::string> failure_;
};

}  // namespace velloran::os::sim
