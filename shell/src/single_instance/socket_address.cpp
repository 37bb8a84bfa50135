#include "single_instance/socket_address.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace velloran::shell::single_instance {

SocketAddress::SocketAddress(const std::string& text, support::FileDescriptor folder) : folder_(std::move(folder)) {
  address_.sun_family = AF_UNIX;
  std::memcpy(address_.sun_path, text.c_str(), text.size() + 1);
}

Expected<SocketAddress, std::string> SocketAddress::of(const std::filesystem::path& path) {
  constexpr std::size_t kRoom = sizeof(sockaddr_un::sun_path);
  if (path.native().size() < kRoom) return SocketAddress(path.native(), support::FileDescriptor(-1));
  support::FileDescriptor folder(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::unexpected(path.parent_path().string() + ": " + std::strerror(errno));
  std::string through = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + path.filename().string();
  if (through.size() >= kRoom) return std::unexpected("socket name too long: " + path.filename().string());
  return SocketAddress(through, std::move(folder));
}

}  // namespace velloran::shell::single_instance
