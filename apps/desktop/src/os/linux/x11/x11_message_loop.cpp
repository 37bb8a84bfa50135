#include "os/linux/x11/x11_message_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace velloran::os::linux_os {

X11MessageLoop::X11MessageLoop() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

X11MessageLoop::~X11MessageLoop() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void X11MessageLoop::run() {
  // Without a wake-up descriptor quit() can only be seen at the next turn; still no loss.
  while (!quit_.load()) {
    std::vector<pollfd> waits{{wake_fd_, POLLIN, 0}};
    bool turn_soon = wake_fd_ < 0;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(sources_, [&](const std::weak_ptr<Source>& weak) {
        auto source = weak.lock();
        int fd = source ? source->service() : -1;
        if (fd >= 0) waits.push_back({fd, POLLIN, 0});
        if (fd >= 0 && source->needs_turn()) turn_soon = true;
        return fd < 0;
      });
    }
    if (quit_.load()) break;
    poll(waits.data(), waits.size(), turn_soon ? static_cast<int>(kTurn.count()) : -1);
    std::uint64_t count = 0;
    if (wake_fd_ >= 0) (void)!read(wake_fd_, &count, sizeof count);
  }
}

void X11MessageLoop::quit() {
  quit_.store(true);
  wake();
}

void X11MessageLoop::attach(std::weak_ptr<Source> source) {
  {
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
  }
  wake();
}

void X11MessageLoop::wake() {
  std::uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

}  // namespace velloran::os::linux_os
