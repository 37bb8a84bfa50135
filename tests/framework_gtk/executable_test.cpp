// The program itself, started as the user would start it.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "child_process.h"
#include "eventually.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "x11_test_client.h"
#include "xvfb_server.h"

namespace velloran::fixtures {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string logs_text(const std::filesystem::path& data) {
  std::string text;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(data / "logs", error)) text += read_all(entry.path());
  return text;
}

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started_bus = SessionBus::start();
    ASSERT_TRUE(started_bus) << started_bus.error();
    bus_ = std::make_unique<SessionBus>(std::move(*started_bus));
    auto started_xvfb = XvfbServer::start();
    ASSERT_TRUE(started_xvfb) << started_xvfb.error();
    xvfb_ = std::make_unique<XvfbServer>(std::move(*started_xvfb));
    environment_ = bus_->environment();
    environment_["DISPLAY"] = xvfb_->display_name();
    environment_["WAYLAND_DISPLAY"] = "";
    environment_["MARVOLEN_APP_DATA_DIR"] = data_.path().string();
  }

  std::filesystem::path instance_socket() const {
    return std::filesystem::path(environment_.at("XDG_RUNTIME_DIR")) / "velloran" / "instance.sock";
  }

  TempDir data_{"velloran-data"};
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<XvfbServer> xvfb_;
  EnvironmentChanges environment_;
};

TEST_F(ExecutableTest, ASecondStartHandsItsArgumentsToTheFirstAndSigtermEndsItWithZero) {
  auto first = ChildProcess::start({VELLORAN_EXECUTABLE}, environment_);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(instance_socket()); }, std::chrono::seconds(60)));

  auto second = run_program({VELLORAN_EXECUTABLE, "--from", "second"}, environment_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 0);
  // The handed-over request is what the first one logs; nothing else shows it from outside.
  EXPECT_TRUE(eventually(
      [&] { return logs_text(data_.path()).find("Secondary instance invocation received (argv_count=3, cwd=") !=
                   std::string::npos; },
      std::chrono::seconds(60)))
      << logs_text(data_.path());

  ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(ExecutableTest, WithoutADisplayOrALogsFolderItSaysSoAndEndsWith101) {
  TempDir scratch("velloran-stderr");
  // A regular file where the data folder should be: no logs folder can be made in it.
  std::ofstream(scratch.path() / "blocked") << "x";
  environment_["MARVOLEN_APP_DATA_DIR"] = (scratch.path() / "blocked").string();
  environment_["DISPLAY"] = "";
  auto errors = scratch.path() / "stderr.txt";
  auto status = run_program({"sh", "-c", std::string("exec \"$0\" 2>\"$1\""), VELLORAN_EXECUTABLE, errors.string()},
                            environment_);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 101);
  std::string text = read_all(errors);
  EXPECT_NE(text.find("Failed to configure log file target: "), std::string::npos) << text;
  EXPECT_NE(text.find("Building the application failed: Velloran needs an X11 display"), std::string::npos) << text;
}

TEST_F(ExecutableTest, PortableCopiesRunSideBySide) {
  // Each copy keeps its data beside itself.
  environment_["MARVOLEN_APP_DATA_DIR"] = "";
  TempDir first_copy("velloran-portable");
  TempDir second_copy("velloran-portable");
  std::vector<ChildProcess> copies;
  for (const auto* copy : {&first_copy, &second_copy}) {
    const auto program = copy->path() / "velloran";
    std::error_code error;
    std::filesystem::create_hard_link(VELLORAN_EXECUTABLE, program, error);
    if (error) std::filesystem::copy_file(VELLORAN_EXECUTABLE, program);
    std::ofstream(copy->path() / "portable.flag");
    auto started = ChildProcess::start({program.string()}, environment_);
    ASSERT_TRUE(started) << started.error();
    copies.push_back(std::move(*started));
  }
  // Both reach the display at once: neither handed over to the other.
  X11TestClient x11(xvfb_->display_name());
  ASSERT_TRUE(eventually(
      [&] {
        return x11.find_window(static_cast<std::uint32_t>(copies[0].pid()), "") &&
               x11.find_window(static_cast<std::uint32_t>(copies[1].pid()), "");
      },
      std::chrono::seconds(60)));
  EXPECT_FALSE(std::filesystem::exists(instance_socket()));
  // The display is reached before the loop that turns SIGTERM into the final exit starts, so
  // the copies are ended outright; what they logged before is in their files already.
  for (auto& copy : copies) {
    ASSERT_EQ(::kill(copy.pid(), SIGKILL), 0);
    copy.wait();
  }
  for (const auto* copy : {&first_copy, &second_copy}) {
    EXPECT_NE(logs_text(copy->path() / "data").find("Skipping single-instance enforcement in portable mode"),
              std::string::npos)
        << copy->path();
  }
}

}  // namespace
}  // namespace velloran::fixtures
