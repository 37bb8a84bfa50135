#include "single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "entry/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::single_instance {
namespace {

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// A folder of ours: created 0700, or already there as a real folder we own with no access for
// others.
Expected<void, std::string> own_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(folder.string()));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(errno_text(folder.string()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return std::unexpected(folder.string() + " is not a private folder of this user");
  }
  return {};
}

// $XDG_STATE_HOME, or .local/state in the home folder.
Expected<std::filesystem::path, std::string> home_state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state && std::filesystem::path(state).is_absolute()) return std::filesystem::path(state);
  const char* home = std::getenv("HOME");
  std::string home_text = home && *home ? home : "";
  if (home_text.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) home_text = entry->pw_dir;
  }
  if (home_text.empty() || !std::filesystem::path(home_text).is_absolute())
    return std::unexpected(std::string("no home folder"));
  return std::filesystem::path(home_text) / ".local" / "state";
}

Expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return std::unexpected("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// What the running copy sends back once it has read a request: taken, or refused as malformed
// (it is alive all the same, so the sender does not take its place).
constexpr char kTaken = '1';
constexpr char kRefused = '0';
constexpr auto kAnswerLimit = std::chrono::seconds(1);

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

enum class HandOver { Taken, NoAnswer };

// NoAnswer when no copy listens (a socket left behind) or the one holding the lock does not take
// the request in time (stopped, or processes that outlived it still hold the lock).
Expected<HandOver, std::string> hand_over(const std::filesystem::path& socket_path,
                                               const SecondInstanceRequest& request) {
  auto address = socket_address(socket_path);
  if (!address) return forward_error(address);
  // Arguments and folder names need not be UTF-8: what JSON cannot carry goes over as U+FFFD.
  std::string message = nlohmann::json{{"args", request.args}, {"cwd", request.cwd}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The first copy binds its socket right after taking the lock; allow it a moment.
  const auto connect_deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  for (;;) {
    support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::unexpected(errno_text("socket"));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      if (std::chrono::steady_clock::now() >= connect_deadline) return HandOver::NoAnswer;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    std::string_view rest = message;
    while (!rest.empty()) {
      pollfd writable{socket.get(), POLLOUT, 0};
      if (::poll(&writable, 1, remaining_ms(deadline)) <= 0) return HandOver::NoAnswer;
      ssize_t sent = ::send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (sent < 0) return HandOver::NoAnswer;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(socket.get(), SHUT_WR);
    for (;;) {
      pollfd readable{socket.get(), POLLIN, 0};
      int ready = ::poll(&readable, 1, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return HandOver::NoAnswer;
      char answer = 0;
      ssize_t got = ::recv(socket.get(), &answer, 1, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got == 1 && answer == kRefused) return std::unexpected(std::string("the running copy refused the request"));
      return got == 1 && answer == kTaken ? HandOver::Taken : HandOver::NoAnswer;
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

struct StaleLock {
  std::filesystem::path lock_path;
  std::filesystem::path socket_path;
};

// Moves the unanswering holder's lock and socket out of the way; its lock stays on the old file.
Expected<support::FileDescriptor, std::string> lock_in_place_of(const StaleLock& stale) {
  ::unlink(stale.socket_path.c_str());
  ::unlink(stale.lock_path.c_str());
  support::FileDescriptor lock(
      ::open(stale.lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return std::unexpected(errno_text(stale.lock_path.string()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(errno_text("lock"));
  return lock;
}

}  // namespace

Expected<SecondInstanceRequest, std::string> parse_second_instance_message(std::string_view message) {
  if (message.size() > kMaxSecondInstanceMessage) return std::unexpected(std::string("message too long"));
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected(std::string("message is not a JSON object"));
  auto args = parsed.find("args");
  auto cwd = parsed.find("cwd");
  if (args == parsed.end() || !args->is_array() || cwd == parsed.end() || !cwd->is_string()) {
    return std::unexpected(std::string("message lacks args or cwd"));
  }
  SecondInstanceRequest request;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::unexpected(std::string("an argument is not a string"));
    request.args.push_back(arg.get<std::string>());
  }
  request.cwd = cwd->get<std::string>();
  return request;
}

Expected<std::filesystem::path, std::string> single_instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
    std::filesystem::path folder = std::filesystem::path(runtime) / "velloran";
    if (own_private_folder(folder)) return folder;
  }
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  std::filesystem::path folder = temp / ("velloran-" + std::to_string(::getuid()));
  auto owned = own_private_folder(folder);
  if (owned) return folder;
  // Another user can make that name first; no one else can write in this user's home.
  auto state = home_state_folder();
  if (!state) return std::unexpected(owned.error() + "; " + state.error());
  std::filesystem::create_directories(*state / "velloran", error);
  if (auto own_state = own_private_folder(*state / "velloran" / "runtime"); !own_state)
    return std::unexpected(owned.error() + "; " + own_state.error());
  return *state / "velloran" / "runtime";
}

Expected<std::variant<std::unique_ptr<SingleInstance>, SingleInstance::HandedOver>, std::string>
SingleInstance::acquire(const std::filesystem::path& folder, const SecondInstanceRequest& request) {
  std::filesystem::path lock_path = folder / "instance.lock";
  std::filesystem::path socket_path = folder / "instance.sock";
  support::FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return std::unexpected(errno_text(lock_path.string()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("lock"));
    auto handed = hand_over(socket_path, request);
    if (!handed) return forward_error(handed);
    if (*handed == HandOver::Taken) return HandedOver{};
    log::warn(kRootLogTarget, "The running copy did not answer within {} ms; starting in its place",
              std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit).count());
    auto replaced = lock_in_place_of({lock_path, socket_path});
    if (!replaced) return forward_error(replaced);
    lock = std::move(*replaced);
  }
  auto address = socket_address(socket_path);
  if (!address) return forward_error(address);
  // A socket left by a copy that died; the lock says no one listens on it.
  ::unlink(socket_path.c_str());
  support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(errno_text("socket"));
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(socket.get(), 8) != 0) {
    return std::unexpected(errno_text(socket_path.string()));
  }
  struct stat bound {};
  if (::lstat(socket_path.c_str(), &bound) != 0) return std::unexpected(errno_text(socket_path.string()));
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(std::move(lock), std::move(socket), socket_path, bound.st_ino));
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
