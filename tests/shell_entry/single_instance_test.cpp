#include "single_instance/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "received_requests.h"
#include "temp_dir.h"

namespace velloran::shell {
namespace {

TEST(SingleInstanceMessageTest, OnlyAWellFormedBoundedRequestIsTaken) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"not json", "message is not a JSON object"},
      {"[1]", "message is not a JSON object"},
      {R"({"args": ["a"]})", "message lacks args or cwd"},
      {R"({"args": "a", "cwd": "/"})", "message lacks args or cwd"},
      {R"({"args": ["a", 2], "cwd": "/"})", "an argument is not a string"},
      {std::string(kMaxSecondInstanceMessage + 1, ' '), "message too long"},
  };
  for (const auto& [message, error] : refused) {
    auto parsed = parse_second_instance_message(message);
    ASSERT_FALSE(parsed) << message.substr(0, 40);
    EXPECT_EQ(parsed.error(), error);
  }
  auto taken = parse_second_instance_message(R"({"args": ["velloran", "--x"], "cwd": "/home/a"})");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->args, (std::vector<std::string>{"velloran", "--x"}));
  EXPECT_EQ(taken->cwd, "/home/a");
}

using testing::Received;
using testing::wait_for;

using Claim = std::variant<std::unique_ptr<SingleInstance>, SingleInstance::HandedOver>;

TEST(SingleInstanceTest, ALaterStartHandsOverAndAnotherUsersRequestIsDropped) {
  fixtures::TempDir folder("velloran-instance", fixtures::TempReach::OtherUsers);
  auto first = SingleInstance::acquire(folder.path(), {{"first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
  Received received;
  std::get<std::unique_ptr<SingleInstance>>(*first)->listen([&](SecondInstanceRequest r) { received.add(r); });

  if (::getuid() == 0) {
    // Another user reaches the socket (the test opens it up for that) and is not heard.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder.path() / "instance.sock", std::filesystem::perms::all);
    pid_t child = ::fork();
    if (child == 0) {
      if (::setuid(65534) != 0) ::_exit(2);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::string path = (folder.path() / "instance.sock").string();
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
      std::string message = R"({"args": ["intruder"], "cwd": "/"})";
      // The first copy may hang up before the message is through.
      (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not reach the socket";
  }

  auto second = SingleInstance::acquire(folder.path(), {{"velloran", "--tab", "history"}, "/work"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  auto requests = wait_for(received, 1);
  // Requests are served in order, so the intruder's would have come first.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].args, (std::vector<std::string>{"velloran", "--tab", "history"}));
  EXPECT_EQ(requests[0].cwd, "/work");

  // Once released, the next start holds the lock itself.
  std::get<std::unique_ptr<SingleInstance>>(*first)->release();
  auto third = SingleInstance::acquire(folder.path(), {{"third"}, "/"});
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*third));
}

}  // namespace
}  // namespace velloran::shell
