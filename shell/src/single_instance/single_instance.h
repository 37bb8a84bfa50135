#pragma once
// One running copy per user: the first start holds a lock in the user's folder for it
// (instance_folder.h) and listens on a socket beside it; a later start hands its arguments and
// working folder to it and ends.
// Only peers of the same user are heard, and only a bounded, well-formed message. A holder of
// the lock that does not take the request within a second (stopped, or busy) still runs: the
// start never goes on beside it. A copy that is quitting refuses the request, and the start waits
// for the lock, which that copy keeps until its process ends, after its last write.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "single_instance/request_message.h"
#include "support/expected.h"
#include "support/file_descriptor.h"

namespace velloran::shell::single_instance {

// How long a start waits for a quitting copy (its shutdown's own limits are shorter), and who
// hears, once, what it waits for.
struct QuitWait {
  std::chrono::seconds limit{30};
  std::function<void(const std::string&)> on_wait;
};

class SingleInstance {
 public:
  // The running copy has the request, or as much of it as one message carries.
  struct HandedOver {
    std::size_t args_left_out = 0;
    bool cwd_left_out = false;
  };
  // Another copy holds the lock, but did not take the request (or did not answer).
  struct Running {
    std::string reason;
  };
  // The copy that holds the lock is quitting and did not let go of it within the wait.
  struct StillQuitting {
    std::chrono::seconds waited;
  };
  using Claim = std::variant<std::unique_ptr<SingleInstance>, HandedOver, Running, StillQuitting>;

  // The lock for this process, or what became of the request to the copy that holds it.
  static Expected<Claim, std::string> acquire(const std::filesystem::path& folder,
                                              const SecondInstanceRequest& request, const QuitWait& wait = {});

  ~SingleInstance();

  // Hears later starts on a thread of its own; on_request runs there.
  void listen(std::function<void(SecondInstanceRequest)> on_request);
  // From the final exit on, a later start is told this copy is quitting and waits for the lock,
  // which stays held until the process ends: a request taken now would never be served. Any thread.
  void refuse_starts_while_quitting() { quitting_ = true; }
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
  std::atomic<bool> quitting_{false};
  std::thread listener_;
};

}  // namespace velloran::shell::single_instance
