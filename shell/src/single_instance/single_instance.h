#pragma once
// One running copy per user: the first start holds a lock in the runtime folder and listens on
// a socket beside it; a later start hands its arguments and working folder to it and ends.
// Only peers of the same user are heard, and only a bounded, well-formed message. A holder of
// the lock that does not take the request within a second (stopped, or orphans of a copy that
// died) is replaced.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/expected.h"
#include "support/file_descriptor.h"

namespace velloran::shell::single_instance {

struct SecondInstanceRequest {
  std::vector<std::string> args;
  std::string cwd;
};

inline constexpr std::size_t kMaxSecondInstanceMessage = 64 * 1024;

// The request in a message, or why it is refused.
Expected<SecondInstanceRequest, std::string> parse_second_instance_message(std::string_view message);

// $XDG_RUNTIME_DIR/velloran, or a folder of this user's own in the temporary folder, or when
// that name is taken by someone else, velloran/runtime in the user's state folder; 0700.
Expected<std::filesystem::path, std::string> single_instance_folder();

class SingleInstance {
 public:
  struct HandedOver {};

  // The lock for this process, or HandedOver once the running copy has the request.
  static Expected<std::variant<std::unique_ptr<SingleInstance>, HandedOver>, std::string> acquire(
      const std::filesystem::path& folder, const SecondInstanceRequest& request);

  ~SingleInstance();

  // Hears later starts on a thread of its own; on_request runs there.
  void listen(std::function<void(SecondInstanceRequest)> on_request);
  // Gives up the lock and the socket (before the program starts itself anew).
  void release();

 private:
  SingleInstance(support::FileDescriptor lock, support::FileDescriptor socket, std::filesystem::path socket_path,
                 ino_t socket_inode);
  void serve(std::function<void(SecondInstanceRequest)> on_request);

  support::FileDescriptor lock_;
  support::FileDescriptor socket_;
  std::filesystem::path socket_path_;
  ino_t socket_inode_;
  support::FileDescriptor wake_read_;
  support::FileDescriptor wake_write_;
  std::thread listener_;
};

}  // namespace velloran::shell::single_instance
