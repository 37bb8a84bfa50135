#include "single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "root_log_target.h"
#include "support/log.h"

namespace velloran::shell {
namespace {

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// A folder of ours: created 0700, or already there as a real folder we own with no access for
// others.
std::expected<void, std::string> own_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(folder.string()));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(errno_text(folder.string()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return std::unexpected(folder.string() + " is not a private folder of this user");
  }
  return {};
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return std::unexpected("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path,
                                           const SecondInstanceRequest& request) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  std::string message = nlohmann::json{{"args", request.args}, {"cwd", request.cwd}}.dump();
  // The first copy may still be starting to listen.
  for (int attempt = 0; attempt < 50; ++attempt) {
    support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::unexpected(errno_text("socket"));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      std::string_view rest = message;
      while (!rest.empty()) {
        ssize_t sent = ::send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0) return std::unexpected(errno_text("send"));
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected(errno_text("connect to the running copy"));
}

// Up to one byte beyond the limit, so an oversized message shows as such.
std::string read_message(int fd) {
  std::string message;
  char buffer[4096];
  while (message.size() <= kMaxSecondInstanceMessage) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) break;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    message.append(buffer, static_cast<std::size_t>(got));
  }
  return message;
}

}  // namespace

std::expected<SecondInstanceRequest, std::string> parse_second_instance_message(std::string_view message) {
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

std::expected<std::filesystem::path, std::string> single_instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
    std::filesystem::path folder = std::filesystem::path(runtime) / "velloran";
    if (own_private_folder(folder)) return folder;
  }
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  std::filesystem::path folder = temp / ("velloran-" + std::to_string(::getuid()));
  if (auto owned = own_private_folder(folder); !owned) return std::unexpected(owned.error());
  return folder;
}

std::expected<std::variant<std::unique_ptr<SingleInstance>, SingleInstance::HandedOver>, std::string>
SingleInstance::acquire(const std::filesystem::path& folder, const SecondInstanceRequest& request) {
  std::filesystem::path lock_path = folder / "instance.lock";
  std::filesystem::path socket_path = folder / "instance.sock";
  support::FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return std::unexpected(errno_text(lock_path.string()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("lock"));
    if (auto sent = hand_over(socket_path, request); !sent) return std::unexpected(sent.error());
    return HandedOver{};
  }
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  // A socket left by a copy that died; the lock says no one listens on it.
  ::unlink(socket_path.c_str());
  support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(errno_text("socket"));
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(socket.get(), 8) != 0) {
    return std::unexpected(errno_text(socket_path.string()));
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), std::move(socket), socket_path));
}

SingleInstance::SingleInstance(support::FileDescriptor lock, support::FileDescriptor socket,
                               std::filesystem::path socket_path)
    : lock_(std::move(lock)), socket_(std::move(socket)), socket_path_(std::move(socket_path)), wake_read_(-1),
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
    ::unlink(socket_path_.c_str());
    socket_.close();
  }
  if (lock_.valid()) lock_.close();
}

void SingleInstance::listen(std::function<void(SecondInstanceRequest)> on_request) {
  if (!wake_read_.valid()) return;
  listener_ = std::thread([this, on_request = std::move(on_request)] { serve(on_request); });
}

void SingleInstance::serve(std::function<void(SecondInstanceRequest)> on_request) {
  for (;;) {
    pollfd ready[2] = {{socket_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;
    support::FileDescriptor peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) continue;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != ::getuid()) {
      log::warn(kRootLogTarget, "Dropped a second-instance request from another user");
      continue;
    }
    auto request = parse_second_instance_message(read_message(peer.get()));
    if (!request) {
      log::warn(kRootLogTarget, "Dropped a second-instance request: {}", request.error());
      continue;
    }
    on_request(std::move(*request));
  }
}

}  // namespace velloran::shell
