#include "os/sim/sim_synthetic_input.h"

namespace velloran::os::sim {

SimSyntheticInput::SimSyntheticInput(std::shared_ptr<SimKeyboardHook> keyboard) : keyboard_(std::move(keyboard)) {}

Expected<void, std::string> SimSyntheticInput::send_key(std::uint32_t vk_code, KeyDirection direction) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    if (key_failure_ && key_failure_->first == vk_code) return std::unexpected(key_failure_->second);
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

Expected<void, std::string> SimSyntheticInput::send_characters(WindowId target, std::u16string_view units) {
  std::function<void(WindowId, std::u16string_view)> observer;
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    for (char16_t unit : units) char_messages_.push_back({target, kCharMessage, unit, 1});
    observer = characters_observer_;
  }
  if (observer) observer(target, units);
  return {};
}

std::vector<SimSyntheticInput::CharMessage> SimSyntheticInput::char_messages() const {
  std::lock_guard lock(mutex_);
  return char_messages_;
}

void SimSyntheticInput::on_characters(std::function<void(WindowId, std::u16string_view)> observer) {
  std::lock_guard lock(mutex_);
  characters_observer_ = std::move(observer);
}

std::vector<SimSyntheticInput::Sent> SimSyntheticInput::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void SimSyntheticInput::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

void SimSyntheticInput::fail_key(std::uint32_t vk_code, std::string error) {
  std::lock_guard lock(mutex_);
  key_failure_.emplace(vk_code, std::move(error));
}

}  // namespace velloran::os::sim
