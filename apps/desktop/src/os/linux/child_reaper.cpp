#include "os/linux/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace velloran::os::linux_os {

namespace {

// Without a pidfd for a child (or without the wake-up descriptor) the reaper looks this often.
constexpr int kLookAgainMs = 200;

// Through the system call: the C library's header of this release does not declare it for C++.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int exit_code(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

}  // namespace

ChildReaper::ChildReaper() : wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), thread_([this] { run(); }) {}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
}

std::optional<int> ChildReaper::adopt(pid_t pid, std::chrono::milliseconds watch) {
  Child child;
  child.pidfd = support::FileDescriptor(open_pidfd(pid));
  child.watched = watch.count() > 0;
  std::unique_lock lock(mutex_);
  children_.insert_or_assign(pid, std::move(child));
  wake();
  if (watch.count() <= 0) return std::nullopt;
  auto ended = [&] {
    auto it = children_.find(pid);
    return it == children_.end() || it->second.exit_code.has_value();
  };
  ended_.wait_for(lock, watch, ended);
  std::optional<int> code;
  if (auto it = children_.find(pid); it != children_.end()) {
    code = it->second.exit_code;
    it->second.watched = false;
  }
  // Only the reaper drops children, so no descriptor it polls is closed under it.
  wake();
  return code;
}

void ChildReaper::wake() {
  const std::uint64_t one = 1;
  if (wakeup_.valid()) (void)!::write(wakeup_.get(), &one, sizeof one);
}

void ChildReaper::reap_ended() {
  bool any = false;
  for (auto it = children_.begin(); it != children_.end();) {
    Child& child = it->second;
    if (!child.exit_code) {
      int status = 0;
      pid_t got = ::waitpid(it->first, &status, WNOHANG);
      if (got == it->first) {
        child.exit_code = exit_code(status);
        any = true;
      } else if (got < 0 && errno == ECHILD) {
        // Reaped elsewhere: its status is gone, and nothing is known against it.
        it = children_.erase(it);
        any = true;
        continue;
      }
    }
    if (child.exit_code && !child.watched)
      it = children_.erase(it);
    else
      ++it;
  }
  if (any) ended_.notify_all();
}

void ChildReaper::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    std::vector<pollfd> fds{{wakeup_.get(), POLLIN, 0}};
    bool look_again = !wakeup_.valid();
    for (const auto& [pid, child] : children_) {
      if (child.exit_code) continue;
      if (child.pidfd.valid())
        fds.push_back({child.pidfd.get(), POLLIN, 0});
      else
        look_again = true;
    }
    lock.unlock();
    if (::poll(fds.data(), fds.size(), look_again ? kLookAgainMs : -1) > 0 && (fds[0].revents & POLLIN)) {
      std::uint64_t count = 0;
      (void)!::read(wakeup_.get(), &count, sizeof count);
    }
    lock.lock();
    reap_ended();
  }
}

}  // namespace velloran::os::linux_os
