#include "single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "root/root_log_target.h"
#include "single_instance/socket_address.h"
#include "support/log.h"

namespace velloran::shell::single_instance {
namespace {

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// What the running copy sends back once it has read a request: taken, refused as malformed
// (it is alive all the same, so the sender does not take its place), or refused because it is
// quitting (the sender waits for it to end).
constexpr char kTaken = '1';
constexpr char kRefused = '0';
constexpr char kQuitting = '2';
constexpr auto kAnswerLimit = std::chrono::seconds(1);

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

enum class Answer { Taken, Refused, Quitting, NoAnswer };

// NoAnswer when no copy listens (a socket left behind) or the one holding the lock does not take
// the request in time (stopped, or processes that outlived it still hold the lock).
Expected<Answer, std::string> hand_over(const std::filesystem::path& socket_path, const std::string& message) {
  auto address = SocketAddress::of(socket_path);
  if (!address) return forward_error(address);
  // The first copy binds its socket right after taking the lock; allow it a moment.
  const auto connect_deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  for (;;) {
    support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::unexpected(errno_text("socket"));
    if (::connect(socket.get(), address->get(), address->size()) != 0) {
      if (std::chrono::steady_clock::now() >= connect_deadline) return Answer::NoAnswer;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    std::string_view rest = message;
    while (!rest.empty()) {
      pollfd writable{socket.get(), POLLOUT, 0};
      if (::poll(&writable, 1, remaining_ms(deadline)) <= 0) return Answer::NoAnswer;
      ssize_t sent = ::send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (sent < 0) return Answer::NoAnswer;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(socket.get(), SHUT_WR);
    for (;;) {
      pollfd readable{socket.get(), POLLIN, 0};
      int ready = ::poll(&readable, 1, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return Answer::NoAnswer;
      char answer = 0;
      ssize_t got = ::recv(socket.get(), &answer, 1, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) return Answer::NoAnswer;
      switch (answer) {
        case kTaken: return Answer::Taken;
        case kRefused: return Answer::Refused;
        case kQuitting: return Answer::Quitting;
        default: return Answer::NoAnswer;
      }
    }
  }
}

// A request being read; each has its own deadline so a slow peer holds up no other.
struct PendingPeer {
  support::FileDescriptor fd;
  std::string message;
  std::chrono::steady_clock::time_point deadline;
};

constexpr std::size_t kMaxPendingPeers = 16;

// Reads what has arrived; true once the peer has sent all (end of stream) or too much.
bool read_available(PendingPeer& peer) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::recv(peer.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    if (got == 0) return true;
    peer.message.append(buffer, static_cast<std::size_t>(got));
    // Up to one chunk beyond the limit, so an oversized message shows as such.
    if (peer.message.size() > kMaxSecondInstanceMessage) return true;
  }
}

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat at_path {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &at_path) == 0 && open_file.st_dev == at_path.st_dev &&
         open_file.st_ino == at_path.st_ino;
}

// True once this start holds `lock`, false when it is still held at `until`.
Expected<bool, std::string> lock_when_released(const support::FileDescriptor& lock,
                                               std::chrono::steady_clock::time_point until) {
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(errno_text("lock"));
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

Expected<SingleInstance::Claim, std::string> SingleInstance::acquire(const std::filesystem::path& folder,
                                                                      const SecondInstanceRequest& request,
                                                                      const QuitWait& wait) {
  const struct {
    std::filesystem::path lock;
    std::filesystem::path socket;
  } paths{folder / "instance.lock", folder / "instance.sock"};
  const SecondInstanceMessage message = second_instance_message(request);
  const HandedOver handed_over{request.args.size() - message.args_sent, !message.cwd_sent};
  std::optional<support::FileDescriptor> owned;
  std::optional<std::chrono::steady_clock::time_point> quit_deadline;
  while (!owned) {
    support::FileDescriptor lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) return std::unexpected(errno_text(paths.lock.string()));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      owned = std::move(lock);
      break;
    }
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("lock"));
    // From here on another copy is known to hold the lock: no failure lets this start run too.
    auto answer = hand_over(paths.socket, message.text);
    if (!answer) return Running{answer.error()};
    if (*answer == Answer::Taken) return handed_over;
    if (*answer == Answer::Refused) return Running{"the running copy refused the request"};
    // A holder that does not answer is stopped (a debugger, Ctrl-Z) or busy: it runs all the same.
    if (*answer == Answer::NoAnswer) {
      return Running{fmt::format("it did not answer within {} ms (a stopped copy answers once it is continued)",
                                 std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit).count())};
    }
    const auto now = std::chrono::steady_clock::now();
    if (!quit_deadline) {
      quit_deadline = now + wait.limit;
      const std::string waiting =
          fmt::format("Velloran is quitting; this start waits up to {} s for it to end", wait.limit.count());
      log::info(kRootLogTarget, "{}", waiting);
      if (wait.on_wait) wait.on_wait(waiting);
    }
    if (now >= *quit_deadline) return StillQuitting{wait.limit};
    // Asked again every answer limit: a start that waited beside this one may hold the lock by
    // then, and is the copy to hand over to.
    auto released = lock_when_released(lock, std::min(now + kAnswerLimit, *quit_deadline));
    if (!released) return Running{released.error()};
    // A lock on a file removed meanwhile keeps no one out.
    if (*released && same_file(lock.get(), paths.lock)) owned = std::move(lock);
  }
  auto address = SocketAddress::of(paths.socket);
  if (!address) return forward_error(address);
  // A socket left by a copy that died; the lock says no one listens on it.
  ::unlink(paths.socket.c_str());
  support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(errno_text("socket"));
  if (::bind(socket.get(), address->get(), address->size()) != 0 || ::listen(socket.get(), 8) != 0) {
    return std::unexpected(errno_text(paths.socket.string()));
  }
  struct stat bound {};
  if (::lstat(paths.socket.c_str(), &bound) != 0) return std::unexpected(errno_text(paths.socket.string()));
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(std::move(*owned), std::move(socket), paths.socket, bound.st_ino));
}

SingleInstance::SingleInstance(support::FileDescriptor lock, support::FileDescriptor socket,
                               std::filesystem::path socket_path, ino_t socket_inode)
    : lock_(std::move(lock)),
      socket_(std::move(socket)),
      socket_path_(std::move(socket_path)),
      socket_inode_(socket_inode),
      wake_read_(-1),
      wake_write_(-1) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) == 0) {
    wake_read_ = support::FileDescriptor(pipe_ends[0]);
    wake_write_ = support::FileDescriptor(pipe_ends[1]);
  }
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (wake_write_.valid()) {
    char stop = 0;
    (void)::write(wake_write_.get(), &stop, 1);
  }
  if (listener_.joinable()) listener_.join();
  if (socket_.valid()) {
    // A copy that took over from this one has its own socket at the path by now.
    struct stat at_path {};
    if (::lstat(socket_path_.c_str(), &at_path) == 0 && at_path.st_ino == socket_inode_) ::unlink(socket_path_.c_str());
    socket_.close();
  }
  if (lock_.valid()) lock_.close();
}

void SingleInstance::listen(std::function<void(SecondInstanceRequest)> on_request) {
  if (!wake_read_.valid()) return;
  listener_ = std::thread([this, on_request = std::move(on_request)] { serve(on_request); });
}

void SingleInstance::serve(std::function<void(SecondInstanceRequest)> on_request) {
  std::vector<PendingPeer> pending;
  for (;;) {
    std::vector<pollfd> ready = {{socket_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    int timeout = -1;
    for (const auto& peer : pending) {
      ready.push_back({peer.fd.get(), POLLIN, 0});
      int left = remaining_ms(peer.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (::poll(ready.data(), ready.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;

    std::vector<PendingPeer> still_pending;
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pending.size(); ++i) {
      PendingPeer& peer = pending[i];
      bool complete = ready[i + 2].revents != 0 && read_available(peer);
      if (!complete) {
        if (now < peer.deadline) {
          still_pending.push_back(std::move(peer));
        } else {
          log::warn(kRootLogTarget, "Dropped a second-instance request: no complete message within {} ms",
                    std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit).count());
        }
        continue;
      }
      auto request = parse_second_instance_message(peer.message);
      if (!request) {
        log::warn(kRootLogTarget, "Dropped a second-instance request: {}", request.error());
        (void)::send(peer.fd.get(), &kRefused, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        continue;
      }
      if (quitting_) {
        (void)::send(peer.fd.get(), &kQuitting, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        continue;
      }
      (void)::send(peer.fd.get(), &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      on_request(std::move(*request));
    }
    pending = std::move(still_pending);

    if (ready[0].revents == 0) continue;
    support::FileDescriptor peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.valid()) continue;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != ::getuid()) {
      log::warn(kRootLogTarget, "Dropped a second-instance request from another user");
      continue;
    }
    if (pending.size() >= kMaxPendingPeers) pending.erase(pending.begin());
    pending.push_back({std::move(peer), {}, std::chrono::steady_clock::now() + kAnswerLimit});
  }
}

}  // namespace velloran::shell::single_instance
