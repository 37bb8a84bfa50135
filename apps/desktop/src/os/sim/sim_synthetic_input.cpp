#include "os/sim/sim_synthetic_input.h"

namespace velloran::os::sim {

SimSyntheticInput::SimSyntheticInput(std::shared_ptr<SimKeyboardHook> keyboard) : keyboard_(std::move(keyboard)) {}

std::expected<void, std::string> SimSyntheticInput::send_key(std::uint32_t vk_code, KeyDirection direction) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
  }
  KeyEvent event{
      .message = direction == KeyDirection::Down ? key_message::kKeyDown : key_message::kKeyUp,
      .vk_code = vk_code,
      .injected = true,
      .extra_info = kSelfInjectedTag,
  };
  // Delivered outside the lock: the hooks run on other threads.
  HookVerdict verdict = keyboard_->inject(event);
  std::lock_guard lock(mutex_);
  sent_.push_back({event, verdict});
  return {};
}

std::vector<SimSyntheticInput::Sent> SimSyntheticInput::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void SimSyntheticInput::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

}  // namespace velloran::os::sim
