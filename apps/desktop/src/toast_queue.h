#pragma once
// Toasts shown one after another on a thread of their own, so that a caller on the key's path
// never waits for a notification server that is slow or does not answer.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/channel.h"

namespace velloran::notifications {

class ToastQueue {
 public:
  ToastQueue();
  // Lets the toast on its way finish; those not yet started are dropped, as nobody is left to
  // read them.
  ~ToastQueue();
  ToastQueue(const ToastQueue&) = delete;
  ToastQueue& operator=(const ToastQueue&) = delete;

  // Returns at once; the toast is shown through show_notification_or_log.
  void post(std::string_view title, std::string_view message);

 private:
  struct Toast {
    std::string title, message;
  };
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::optional<support::Channel<Toast>::Sender> sender_;
  std::thread thread_;
};

}  // namespace velloran::notifications
