#include "toast_queue.h"

#include <atomic>

#include "notifications.h"

namespace velloran::notifications {

struct ToastQueue::Shared {
  std::atomic<bool> closing{false};
};

ToastQueue::ToastQueue() : shared_(std::make_shared<Shared>()) {
  auto [sender, receiver] = support::Channel<Toast>::create();
  sender_.emplace(std::move(sender));
  thread_ = std::thread([shared = shared_, receiver = std::move(receiver)] {
    while (auto toast = receiver.recv()) {
      if (shared->closing.load()) continue;
      show_notification_or_log(toast->title, toast->message);
    }
  });
}

ToastQueue::~ToastQueue() {
  shared_->closing.store(true);
  sender_.reset();  // the last sender: the thread's receive ends once the queue is drained
  thread_.join();
}

void ToastQueue::post(std::string_view title, std::string_view message) {
  (void)sender_->send(Toast{std::string(title), std::string(message)});
}

}  // namespace velloran::notifications
