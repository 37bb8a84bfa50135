#include "single_instance/start_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "received_requests.h"
#include "temp_dir.h"

namespace velloran::shell::single_instance {
namespace {

using testing::Received;
using testing::wait_for;

// A copy of another version: holds the lock, answers, and refuses every request.
class RefusingCopy {
 public:
  explicit RefusingCopy(const std::filesystem::path& folder) {
    auto claim = SingleInstance::acquire(folder, {{"refusing"}, "/"});
    EXPECT_TRUE(claim && std::holds_alternative<std::unique_ptr<SingleInstance>>(*claim));
    instance_ = std::move(std::get<std::unique_ptr<SingleInstance>>(*claim));
    // Its listener is replaced by one that answers "refused" to whoever knocks.
    instance_->release();
    lock_ = ::open((folder / "instance.lock").c_str(), O_RDWR);
    EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "instance.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket_, 4), 0);
    answering_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        int peer = ::accept(socket_, nullptr, nullptr);
        if (peer < 0) return;
        char buffer[4096];
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        (void)::send(peer, "0", 1, MSG_NOSIGNAL);
        ::close(peer);
      }
    });
  }
  ~RefusingCopy() {
    answering_.request_stop();
    ::shutdown(socket_, SHUT_RDWR);
    answering_.join();
    ::close(socket_);
    ::close(lock_);
  }

 private:
  std::unique_ptr<SingleInstance> instance_;
  int lock_ = -1;
  int socket_ = -1;
  std::jthread answering_;
};

TEST(StartClaimTest, AStartThatCannotHandOverOrCannotCheckEnds) {
  fixtures::TempDir folder("velloran-claim");
  {
    RefusingCopy running(folder.path());
    auto refused = claim_start(folder.path(), {{"velloran"}, "/"});
    ASSERT_TRUE(std::holds_alternative<EndStart>(refused));
    EXPECT_EQ(std::get<EndStart>(refused).status, 1);
    EXPECT_EQ(std::get<EndStart>(refused).message,
              "Velloran is already running and did not take this start's request: the running copy refused the request");
  }

  auto unavailable = claim_start(std::unexpected(std::string("/tmp/velloran-0 is not a private folder of this user")),
                                 {{"velloran"}, "/"});
  ASSERT_TRUE(std::holds_alternative<EndStart>(unavailable));
  EXPECT_EQ(std::get<EndStart>(unavailable).status, 1);
  EXPECT_EQ(std::get<EndStart>(unavailable).message,
            "Velloran does not start: it cannot make sure that no other copy of it runs "
            "(/tmp/velloran-0 is not a private folder of this user)");
}

TEST(StartClaimTest, TheFirstStartRunsAndALaterOneEndsWithZeroSayingWhatWasLeftOut) {
  fixtures::TempDir folder("velloran-claim");
  auto first = claim_start(folder.path(), {{"velloran"}, "/"});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(first));
  Received received;
  std::get<std::unique_ptr<SingleInstance>>(first)->listen([&](SecondInstanceRequest r) { received.add(r); });

  const std::string long_text(kMaxSecondInstanceMessage, 'a');
  struct Case {
    SecondInstanceRequest request;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"velloran", "--tab"}, "/w"}, ""},
      {{{"velloran", long_text, "--b"}, "/w"},
       "Velloran is already running; this start's request did not fit in one message and went without 2 of 3 "
       "arguments"},
      {{{"velloran"}, "/" + long_text},
       "Velloran is already running; this start's request did not fit in one message and went without the working "
       "folder"},
  };
  for (const auto& c : cases) {
    auto later = claim_start(folder.path(), c.request);
    ASSERT_TRUE(std::holds_alternative<EndStart>(later));
    EXPECT_EQ(std::get<EndStart>(later).status, 0);
    EXPECT_EQ(std::get<EndStart>(later).message, c.message);
  }
  EXPECT_EQ(wait_for(received, cases.size()).size(), cases.size());
}

}  // namespace
}  // namespace velloran::shell::single_instance
