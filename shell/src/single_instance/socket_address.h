#pragma once
// The address of a UNIX socket at a path. A path too long for an address is reached through
// /proc/self/fd and a descriptor of its folder, held open as long as the address.

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <string>

#include "support/expected.h"
#include "support/file_descriptor.h"

namespace velloran::shell::single_instance {

class SocketAddress {
 public:
  static Expected<SocketAddress, std::string> of(const std::filesystem::path& path);

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof address_; }

 private:
  SocketAddress(const std::string& text, support::FileDescriptor folder);

  sockaddr_un address_{};
  support::FileDescriptor folder_;
};

}  // namespace velloran::shell::single_instance
