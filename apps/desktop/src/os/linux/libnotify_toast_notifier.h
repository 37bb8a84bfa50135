#pragma once
// Toasts through the desktop's notification server (libnotify). Its connection is process-wide,
// so every libnotify call runs on the one thread this notifier owns; a caller waits at most a
// second for its attempt.

#include <chrono>
#include <memory>
#include <thread>

#include "os/toast_notifier.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class LibnotifyToastNotifier final : public ToastNotifier {
 public:
  explicit LibnotifyToastNotifier(std::chrono::milliseconds answer_limit = std::chrono::seconds(1));
  ~LibnotifyToastNotifier() override;

  // The identifier goes to the server as the "desktop-entry" hint when it is a desktop file id.
  Expected<void, std::string> show(std::string_view app_id, std::string_view title,
                                        std::string_view message) override;

 private:
  struct Worker;
  std::chrono::milliseconds answer_limit_;
  std::shared_ptr<Worker> worker_;
  std::thread thread_;
};

}  // namespace velloran::os::linux_os
