#include "single_instance/single_instance.h"

#include "single_instance/icon_folder.h"
#include "single_instance/instance_folder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "received_requests.h"
#include "temp_dir.h"

namespace velloran::shell::single_instance {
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

TEST(SingleInstanceTest, TextThatIsNotUtf8IsHandedOverWithReplacementCharacters) {
  fixtures::TempDir folder("velloran-instance");
  auto first = SingleInstance::acquire(folder.path(), {{"first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  Received received;
  std::get<std::unique_ptr<SingleInstance>>(*first)->listen([&](SecondInstanceRequest r) { received.add(r); });

  // Latin-1 "caf\xe9" as a folder name and an argument.
  auto second = SingleInstance::acquire(folder.path(), {{"velloran", "caf\xe9"}, "/home/caf\xe9"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  auto requests = wait_for(received, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].args, (std::vector<std::string>{"velloran", "caf\xef\xbf\xbd"}));
  EXPECT_EQ(requests[0].cwd, "/home/caf\xef\xbf\xbd");
}

TEST(SingleInstanceTest, ARequestBeyondTheMessageLimitHandsOverWhatFits) {
  const std::string long_text(kMaxSecondInstanceMessage, 'a');
  struct Case {
    const char* name;
    SecondInstanceRequest sent;
    SecondInstanceRequest taken;
  };
  std::vector<std::string> many(kMaxSecondInstanceMessage / 4, "--x");
  const std::vector<Case> cases = {
      {"one argument longer than the limit", {{"velloran", "--a", long_text, "--b"}, "/work"}, {{"velloran", "--a"}, "/work"}},
      // Control characters take six bytes each in the message.
      {"an argument that grows past the limit", {{"velloran", std::string(kMaxSecondInstanceMessage / 4, '\x01')}, "/w"},
       {{"velloran"}, "/w"}},
      {"a working folder longer than the limit", {{"velloran", "--a"}, "/" + long_text}, {{"velloran", "--a"}, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir folder("velloran-instance");
    auto first = SingleInstance::acquire(folder.path(), {{"first"}, "/"});
    ASSERT_TRUE(first) << first.error();
    Received received;
    std::get<std::unique_ptr<SingleInstance>>(*first)->listen([&](SecondInstanceRequest r) { received.add(r); });

    auto second = SingleInstance::acquire(folder.path(), c.sent);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
    auto requests = wait_for(received, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].args, c.taken.args);
    EXPECT_EQ(requests[0].cwd, c.taken.cwd);
  }

  // Many short arguments: the leading ones that fit go over.
  fixtures::TempDir folder("velloran-instance");
  auto first = SingleInstance::acquire(folder.path(), {{"first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  Received received;
  std::get<std::unique_ptr<SingleInstance>>(*first)->listen([&](SecondInstanceRequest r) { received.add(r); });
  auto second = SingleInstance::acquire(folder.path(), {many, "/work"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  auto requests = wait_for(received, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_GT(requests[0].args.size(), many.size() / 2);
  EXPECT_LT(requests[0].args.size(), many.size());
  EXPECT_EQ(requests[0].args, std::vector<std::string>(requests[0].args.size(), "--x"));
  EXPECT_EQ(requests[0].cwd, "/work");
}

TEST(SingleInstanceTest, AFolderWhoseSocketPathIsTooLongForAnAddressStillHandsOver) {
  fixtures::TempDir base("velloran-instance");
  auto folder = base.path() / std::string(60, 'f') / std::string(60, 'g');
  std::filesystem::create_directories(folder);
  auto first = SingleInstance::acquire(folder, {{"first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
  Received received;
  std::get<std::unique_ptr<SingleInstance>>(*first)->listen([&](SecondInstanceRequest r) { received.add(r); });
  EXPECT_TRUE(std::filesystem::is_socket(folder / "instance.sock"));

  auto second = SingleInstance::acquire(folder, {{"velloran", "--second"}, "/w"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  auto requests = wait_for(received, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].args, (std::vector<std::string>{"velloran", "--second"}));
}

// Sets or clears environment variables for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::vector<std::pair<std::string, std::optional<std::string>>> values) {
    for (auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Makes the temporary folder's name someone else's: another user's when the test may change owners.
void take_name(const std::filesystem::path& name) {
  std::filesystem::create_directory(name);
  if (::getuid() == 0) ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  else std::filesystem::permissions(name, std::filesystem::perms::all);
}

TEST(IconFolderTest, WithoutARuntimeFolderEveryStartFindsTheSameFolderInTheHome) {
  // Whether the temporary name is taken at the first start, and at the second.
  for (const auto& [taken_first, taken_second] :
       std::vector<std::pair<bool, bool>>{{false, false}, {true, true}, {true, false}, {false, true}}) {
    SCOPED_TRACE(std::to_string(taken_first) + " " + std::to_string(taken_second));
    fixtures::TempDir temp("velloran-tmp", fixtures::TempReach::OtherUsers);
    fixtures::TempDir home("velloran-home");
    ScopedEnvironment environment({{"XDG_RUNTIME_DIR", std::nullopt},
                                   {"XDG_STATE_HOME", std::nullopt},
                                   {"TMPDIR", temp.path().string()},
                                   {"HOME", home.path().string()}});
    const auto temporary = temp.path() / ("velloran-" + std::to_string(::getuid()));
    if (taken_first) take_name(temporary);
    auto folder = icon_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, home.path() / ".local" / "state" / "velloran" / "runtime");
    struct stat info {};
    ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    std::filesystem::remove_all(temporary);
    if (taken_second) take_name(temporary);
    EXPECT_EQ(icon_folder(), *folder);
  }
}

TEST(IconFolderTest, ARuntimeFolderThatIsNotThisUsersLeadsIntoTheHomeFolder) {
  fixtures::TempDir temp("velloran-tmp", fixtures::TempReach::OtherUsers);
  fixtures::TempDir home("velloran-home");
  const std::vector<std::string> runtimes = {(temp.path() / "missing").string(), "relative/run"};
  for (const auto& runtime : runtimes) {
    SCOPED_TRACE(runtime);
    ScopedEnvironment environment({{"XDG_RUNTIME_DIR", runtime},
                                   {"XDG_STATE_HOME", std::nullopt},
                                   {"TMPDIR", temp.path().string()},
                                   {"HOME", home.path().string()}});
    EXPECT_EQ(icon_folder(), home.path() / ".local" / "state" / "velloran" / "runtime");
  }
  ScopedEnvironment environment({{"XDG_RUNTIME_DIR", home.path().string()}});
  EXPECT_EQ(icon_folder(), home.path() / "velloran");
}

// su -, ssh -X, cron and sudo -E start with other variables than the desktop session.
TEST(SingleInstanceFolderTest, NoVariableOfTheSessionMovesTheLock) {
  fixtures::TempDir elsewhere("velloran-elsewhere");
  const std::string other = elsewhere.path().string();
  ScopedEnvironment without_named_data({{"MARVOLEN_APP_DATA_DIR", std::nullopt}});
  const auto folder = choose_single_instance_folder(instance_places());
  const std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> sessions = {
      {{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}},
      {{"XDG_RUNTIME_DIR", other}, {"XDG_STATE_HOME", other}, {"TMPDIR", other}},
      {{"HOME", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}},
      {{"HOME", other}, {"XDG_RUNTIME_DIR", "/"}},
  };
  for (const auto& session : sessions) {
    ScopedEnvironment environment(session);
    EXPECT_EQ(choose_single_instance_folder(instance_places()), folder) << ::testing::PrintToString(session);
  }
}

TEST(SingleInstanceFolderTest, ANamedDataFolderKeepsTheLockOfItsOneCopy) {
  fixtures::TempDir parent("velloran-named");
  const auto data = parent.path() / "data";
  std::error_code error;
  const auto working = std::filesystem::current_path(error);
  ASSERT_FALSE(error);
  std::filesystem::current_path(parent.path());
  {
    ScopedEnvironment environment({{"MARVOLEN_APP_DATA_DIR", std::string("data")}});
    auto folder = single_instance_folder();
    std::filesystem::current_path(working);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, data / "instance");
    struct stat info {};
    ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
  // Made by another process with looser access, it is not taken for a private folder.
  std::filesystem::permissions(data / "instance", std::filesystem::perms::group_read | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
  ScopedEnvironment environment({{"MARVOLEN_APP_DATA_DIR", data.string()}});
  auto refused = single_instance_folder();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (data / "instance").string() + " is not a private folder of this user");
}

TEST(SingleInstanceFolderTest, TheLockIsInTheLoginRuntimeFolderElseInTheHomeElseInTheTemporaryFolder) {
  fixtures::TempDir home("velloran-home");
  fixtures::TempDir runtime("velloran-run");
  fixtures::TempDir temp("velloran-tmp");
  const uid_t uid = ::getuid();
  const struct {
    InstancePlaces places;
    std::filesystem::path folder;
  } cases[] = {
      {{uid, std::nullopt, runtime.path(), home.path(), temp.path()}, runtime.path() / "velloran"},
      {{uid, std::nullopt, std::nullopt, home.path(), temp.path()},
       home.path() / ".local" / "state" / "velloran" / "runtime"},
      {{uid, std::nullopt, std::nullopt, std::nullopt, temp.path()}, temp.path() / ("velloran-" + std::to_string(uid))},
  };
  for (const auto& c : cases) {
    auto folder = make_single_instance_folder(c.places);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, c.folder);
  }
}

}  // namespace
}  // namespace velloran::shell::single_instance
