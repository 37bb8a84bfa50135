#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <thread>

#include "single_instance/single_instance.h"
#include "process_tree.h"
#include "received_requests.h"
#include "start_outcomes.h"
#include "temp_dir.h"

namespace velloran::shell::single_instance {
namespace {

namespace fs = std::filesystem;

using testing::outcome_of;
using testing::Received;
using testing::wait_for;

// Processes standing in for the first copy, killed and reaped when the test ends.
class Holders {
 public:
  ~Holders() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void add(pid_t pid) { pids_.push_back(pid); }

 private:
  std::vector<pid_t> pids_;
};

enum class FirstCopy { Stopped, OrphansHoldTheLock, LockWithoutListener };

// Leaves the folder as the first copy in the given state would; returns once it is so, with the
// process that holds the lock.
void leave_first_copy(FirstCopy state, const fs::path& folder, Holders& holders, pid_t& holder_pid) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    if (state == FirstCopy::LockWithoutListener) {
      int lock = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
      if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(2);
      int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::string path = (folder / "instance.sock").string();
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
      ::close(socket);  // the socket file stays, with no one behind it
    } else {
      auto first = SingleInstance::acquire(folder, {{"first"}, "/"});
      if (!first || !std::holds_alternative<std::unique_ptr<SingleInstance>>(*first)) ::_exit(2);
      auto& instance = std::get<std::unique_ptr<SingleInstance>>(*first);
      instance->listen([](SecondInstanceRequest) {});
      if (state == FirstCopy::OrphansHoldTheLock) {
        // A forked helper keeps every descriptor; the copy itself dies.
        pid_t orphan = ::fork();
        if (orphan == 0) {
          for (;;) ::pause();
        }
        (void)!::write(ready[1], &orphan, sizeof orphan);
        ::_exit(0);
      }
      // Held, and listening, until the process is killed: the block's end must not give it up.
      (void)instance.release();
    }
    pid_t self = ::getpid();
    (void)!::write(ready[1], &self, sizeof self);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  pid_t holder = -1;
  ASSERT_EQ(::read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
  ::close(ready[0]);
  if (holder != child) {
    // The copy is gone for good before the next start knocks; only its orphan holds on.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    holders.add(holder);
  } else {
    holders.add(child);
  }
  holder_pid = holder;
  if (state == FirstCopy::Stopped) {
    ASSERT_TRUE(fixtures::stop_process(child));
  }
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(UnansweringHolderTest, AStartBesideAHolderThatDoesNotAnswerEndsAndLeavesItInPlace) {
  for (FirstCopy state : {FirstCopy::Stopped, FirstCopy::OrphansHoldTheLock, FirstCopy::LockWithoutListener}) {
    SCOPED_TRACE(static_cast<int>(state));
    fixtures::TempDir folder("velloran-unanswering");
    Holders holders;
    pid_t holder = -1;
    leave_first_copy(state, folder.path(), holders, holder);
    const ino_t lock = inode_of(folder.path() / "instance.lock");

    auto second = SingleInstance::acquire(folder.path(), {{"second"}, "/"});
    ASSERT_TRUE(second) << second.error();
    auto* running = std::get_if<SingleInstance::Running>(&*second);
    ASSERT_NE(running, nullptr) << outcome_of(second);
    EXPECT_EQ(running->reason, "it did not answer within 1000 ms (a stopped copy answers once it is continued)");
    EXPECT_EQ(inode_of(folder.path() / "instance.lock"), lock);

    if (state != FirstCopy::Stopped) continue;
    // Continued, the stopped copy takes the next start's request.
    ASSERT_EQ(::kill(holder, SIGCONT), 0);
    auto third = SingleInstance::acquire(folder.path(), {{"third"}, "/"});
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(outcome_of(third), "handed over");
  }
}

TEST(UnansweringHolderTest, ASlowPeerDoesNotHoldUpTheNextStart) {
  fixtures::TempDir folder("velloran-slow-peer");
  auto first = SingleInstance::acquire(folder.path(), {{"first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  Received received;
  std::get<std::unique_ptr<SingleInstance>>(*first)->listen([&](SecondInstanceRequest r) { received.add(r); });

  // A peer that trickles bytes and never finishes its message.
  std::atomic<bool> stop{false};
  int slow = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder.path() / "instance.sock").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::thread trickle([&] {
    while (!stop && ::send(slow, " ", 1, MSG_NOSIGNAL) == 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });

  auto second = SingleInstance::acquire(folder.path(), {{"second"}, "/"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  auto requests = wait_for(received, 1);
  stop = true;
  trickle.join();
  ::close(slow);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].args, (std::vector<std::string>{"second"}));
}

}  // namespace
}  // namespace velloran::shell::single_instance
