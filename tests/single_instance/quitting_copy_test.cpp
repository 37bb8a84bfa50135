// Starts that come while the running copy quits: they wait for it to end instead of handing
// their request to a copy that will never serve it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "received_requests.h"
#include "start_outcomes.h"
#include "single_instance/start_claim.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::shell::single_instance {
namespace {

namespace fs = std::filesystem;

using testing::expect_one_copy;
using testing::outcome_of;
using testing::Received;
using testing::wait_for;

constexpr std::string_view kFirstWrite = "history row\n";
constexpr std::string_view kLastWrite = "settings\n";

// The running copy, as a process of its own: it takes starts until told to quit; then, refusing
// them, its shutdown writes `data` in two steps, the last only once told to finish, and it ends.
class QuittingCopy {
 public:
  QuittingCopy(const fs::path& folder, const fs::path& data) {
    int to_child[2];
    int to_parent[2];
    EXPECT_EQ(::pipe(to_child), 0);
    EXPECT_EQ(::pipe(to_parent), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(to_parent[0]);
      auto claim = SingleInstance::acquire(folder, {{"first"}, "/"});
      if (!claim || !std::holds_alternative<std::unique_ptr<SingleInstance>>(*claim)) ::_exit(2);
      auto& instance = std::get<std::unique_ptr<SingleInstance>>(*claim);
      instance->listen([](SecondInstanceRequest) {});
      char step = 0;
      (void)!::write(to_parent[1], &step, 1);
      if (::read(to_child[0], &step, 1) != 1) ::_exit(3);
      instance->refuse_starts_while_quitting();
      std::ofstream(data, std::ios::binary) << kFirstWrite << std::flush;
      (void)!::write(to_parent[1], &step, 1);
      if (::read(to_child[0], &step, 1) != 1) ::_exit(3);
      std::ofstream(data, std::ios::binary | std::ios::app) << kLastWrite << std::flush;
      // As the program ends: the lock goes with the process.
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    tell_ = to_child[1];
    hear_ = to_parent[0];
    next_step();
  }
  ~QuittingCopy() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(tell_);
    ::close(hear_);
  }

  // Returns once the copy refuses starts and has begun writing.
  void quit() {
    tell();
    next_step();
  }
  void finish() { tell(); }
  int wait() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  void tell() {
    char step = 0;
    EXPECT_EQ(::write(tell_, &step, 1), 1);
  }
  void next_step() {
    char step = 0;
    ASSERT_EQ(::read(hear_, &step, 1), 1) << "the copy ended early";
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  int tell_ = -1;
  int hear_ = -1;
};

TEST(QuittingCopyTest, StartsDuringTheShutdownWaitForItsLastWriteAndLeaveOneCopy) {
  fixtures::TempDir folder("velloran-quitting");
  const fs::path data = folder.path() / "data.txt";
  QuittingCopy old_copy(folder.path(), data);
  old_copy.quit();

  constexpr int kStarts = 3;
  std::vector<std::string> outcomes(kStarts);
  std::vector<std::unique_ptr<SingleInstance>> copies(kStarts);
  std::string data_at_copy;
  // A start is counted once it waits, or once it has ended without waiting.
  fixtures::WatchedList<int> settled;
  Received received;
  {
    std::vector<std::jthread> starts;
    for (int n = 0; n < kStarts; ++n) {
      starts.emplace_back([&, n] {
        bool waited = false;
        QuitWait wait;
        wait.on_wait = [&](const std::string&) {
          waited = true;
          settled.add(n);
        };
        auto claim = SingleInstance::acquire(folder.path(), {{"start " + std::to_string(n)}, "/"}, wait);
        outcomes[n] = outcome_of(claim);
        if (!waited) settled.add(n);
        if (outcomes[n] != "copy") return;
        data_at_copy = fixtures::file_text(data);
        auto& copy = std::get<std::unique_ptr<SingleInstance>>(*claim);
        copy->listen([&](SecondInstanceRequest r) { received.add(r); });
        copies[n] = std::move(copy);
      });
    }
    EXPECT_TRUE(settled.wait_until([](const auto& starts) { return starts.size() == static_cast<std::size_t>(kStarts); }, std::chrono::seconds(30)));
    old_copy.finish();
  }
  EXPECT_EQ(old_copy.wait(), 0);

  expect_one_copy(outcomes);
  EXPECT_EQ(data_at_copy, std::string(kFirstWrite) + std::string(kLastWrite)) << "started before the old copy's last write";
  // The starts that waited beside the winner reached it.
  EXPECT_EQ(wait_for(received, kStarts - 1).size(), static_cast<std::size_t>(kStarts - 1));
}

TEST(QuittingCopyTest, AStartThatWaitsTooLongEndsWithNonZeroSayingWhy) {
  fixtures::TempDir folder("velloran-quitting");
  QuittingCopy old_copy(folder.path(), folder.path() / "data.txt");
  old_copy.quit();

  std::vector<std::string> said;
  QuitWait wait{std::chrono::seconds(1), [&](const std::string& text) { said.push_back(text); }};
  auto claim = claim_start(folder.path(), {{"velloran"}, "/"}, wait);
  ASSERT_TRUE(std::holds_alternative<EndStart>(claim));
  EXPECT_EQ(std::get<EndStart>(claim).status, 1);
  EXPECT_EQ(std::get<EndStart>(claim).message,
            "Velloran does not start: the copy that is quitting still runs after 1 s; start it again once that copy "
            "has ended");
  EXPECT_EQ(said, std::vector<std::string>{"Velloran is quitting; this start waits up to 1 s for it to end"});
}

}  // namespace
}  // namespace velloran::shell::single_instance
