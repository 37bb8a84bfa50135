#include "single_instance/waiting_requests.h"

namespace velloran::shell::single_instance {

void WaitingRequests::take(SecondInstanceRequest request) {
  std::lock_guard lock(mutex_);
  if (receiver_) {
    receiver_(std::move(request));
  } else {
    waiting_.push_back(std::move(request));
  }
}

void WaitingRequests::deliver_to(Receiver receiver) {
  std::lock_guard lock(mutex_);
  receiver_ = std::move(receiver);
  for (auto& request : waiting_) receiver_(std::move(request));
  waiting_.clear();
}

}  // namespace velloran::shell::single_instance
