#include "support/turn_order.h"

#include <utility>

namespace velloran::support {

TurnOrder::Turn TurnOrder::take() {
  std::lock_guard lock(line_->mutex);
  return Turn(line_, line_->next++);
}

TurnOrder::Turn::Turn(Turn&& other) noexcept : line_(std::move(other.line_)), place_(other.place_) {}

TurnOrder::Turn::~Turn() {
  if (!line_) return;
  {
    std::lock_guard lock(line_->mutex);
    line_->left.insert(place_);
    while (line_->left.erase(line_->serving) > 0) ++line_->serving;
  }
  line_->served.notify_all();
}

void TurnOrder::Turn::wait() const {
  std::unique_lock lock(line_->mutex);
  line_->served.wait(lock, [&] { return line_->serving == place_; });
}

}  // namespace velloran::support
