// The program itself, started as the user would start it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <map>
#include <optional>

#include "child_process.h"
#include "eventually.h"
#include "process_tree.h"
#include "session_bus.h"
#include "single_instance/single_instance.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"
#include "x11_test_client.h"
#include "xvfb_server.h"

namespace velloran::fixtures {
namespace {

std::string logs_text(const std::filesystem::path& data) {
  std::string text;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(data / "logs", error)) text += file_text(entry.path());
  return text;
}

// "app-<local date>.log", the name the program gives today's log.
std::string todays_log_name() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return std::string("app-") + date + ".log";
}

// Log lines of about `bytes` bytes in all, each naming what wrote it.
std::string log_lines(const std::string& writer, std::size_t bytes) {
  std::string text;
  for (int n = 0; text.size() < bytes; ++n)
    text += "[2026-12-14][03:00:00][test][INFO] line " + std::to_string(n) + " of " + writer + "\n";
  return text;
}

void append(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

// The permission bits and the owner.
using Mode = std::pair<mode_t, uid_t>;

Mode mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_mode & 07777, info.st_uid};
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// How a later start ended (nothing when it still ran after a minute: it runs beside the first), and
// what it said.
struct LaterStart {
  std::optional<int> status;
  std::string errors;
};

// Sends SIGCONT when it goes, before the stopped copy's own end waits for it.
struct ContinuedAtTheEnd {
  pid_t pid;
  ~ContinuedAtTheEnd() { ::kill(pid, SIGCONT); }
};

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

  // The tray's icons go here.
  std::filesystem::path runtime_folder() const {
    return std::filesystem::path(environment_.at("XDG_RUNTIME_DIR")) / "velloran";
  }
  // The lock of the named data folder's one copy, and its socket.
  std::filesystem::path instance_folder() const { return data_.path() / "instance"; }
  std::filesystem::path instance_socket() const { return instance_folder() / "instance.sock"; }

  // Onboarding done and no window at start: a window shows only when something asks for it.
  void start_hidden() const {
    std::ofstream(data_.path() / "settings.json") << R"({"onboarding_completed": true, "start_hidden": true})";
  }

  // A later start ends with 0, having handed its three arguments to the running copy: what that
  // copy logs, as nothing else shows it from outside.
  void expect_a_start_handed_over(const std::string& from) const {
    auto later = run_program({VELLORAN_EXECUTABLE, "--from", from}, environment_);
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(*later, 0);
    EXPECT_TRUE(eventually(
        [&] { return logs_text(data_.path()).find("Secondary instance invocation received (argv_count=3, cwd=") !=
                     std::string::npos; },
        slow::kProgramStart))
        << logs_text(data_.path());
  }

  // A start with the test's environment changed as given, ended when it runs on beside the first.
  LaterStart start_later(const EnvironmentChanges& changes, const std::string& from) const {
    EnvironmentChanges environment = environment_;
    for (const auto& [name, value] : changes) environment[name] = value;
    TempDir scratch("velloran-stderr");
    const auto errors = scratch.path() / "stderr.txt";
    auto later = ChildProcess::start(
        {"sh", "-c", "exec \"$0\" --from \"$1\" 2>\"$2\"", VELLORAN_EXECUTABLE, from, errors.string()}, environment);
    if (!later) return {std::nullopt, later.error()};
    auto status = later->wait_for(std::chrono::seconds(60));
    return {status, file_text(errors)};
  }

  // Waits until the copy's pages have their web process: it holds the lock and listens by then.
  static bool runs(const ChildProcess& copy) {
    return eventually([&] { return !web_processes_of(copy.pid()).empty(); }, slow::kProgramStart);
  }

  TempDir data_{"velloran-data"};
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<XvfbServer> xvfb_;
  EnvironmentChanges environment_;
};

TEST_F(ExecutableTest, ASecondStartHandsItsArgumentsToTheFirstAndSigtermEndsItWithZero) {
  auto first = ChildProcess::start({VELLORAN_EXECUTABLE}, environment_);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(instance_socket()); }, slow::kProgramStart));

  expect_a_start_handed_over("second");

  ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(ExecutableTest, EveryWayOfStartingFindsTheCopyThatRunsInTheDesktopSession) {
  start_hidden();
  TempDir elsewhere("velloran-elsewhere");
  const auto others_runtime = elsewhere.path() / "run-of-another-user";
  std::filesystem::create_directory(others_runtime);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(others_runtime.c_str(), 65534, 65534), 0);
  }
  const std::string others = ::getuid() == 0 ? others_runtime.string() : "/";
  const std::string home = (elsewhere.path() / "home").string();
  const std::string state = (elsewhere.path() / "state").string();
  // su - and cron start without a runtime folder, sudo -E keeps another user's, ssh -X has its
  // own home variables; a start may also have no home at all.
  const struct {
    const char* way;
    EnvironmentChanges changes;
  } ways[] = {
      {"without XDG_RUNTIME_DIR", {{"XDG_RUNTIME_DIR", ""}}},
      {"with another user's XDG_RUNTIME_DIR", {{"XDG_RUNTIME_DIR", others}}},
      {"with another XDG_STATE_HOME", {{"XDG_STATE_HOME", state}}},
      {"with another HOME and no XDG_RUNTIME_DIR", {{"HOME", home}, {"XDG_RUNTIME_DIR", ""}}},
      {"without HOME and XDG_RUNTIME_DIR", {{"HOME", ""}, {"XDG_RUNTIME_DIR", ""}}},
  };
  auto first = ChildProcess::start({VELLORAN_EXECUTABLE}, environment_);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runs(*first));
  std::size_t handed_over = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    auto later = start_later(way.changes, way.way);
    ASSERT_EQ(later.status, std::optional<int>(0)) << "it ran beside the first copy: " << later.errors;
    ++handed_over;
    EXPECT_TRUE(eventually(
        [&] {
          return count_of(logs_text(data_.path()), "Secondary instance invocation received (argv_count=3, cwd=") ==
                 handed_over;
        },
        std::chrono::seconds(60)))
        << logs_text(data_.path());
  }
  ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(ExecutableTest, AStartBesideAStoppedCopySaysSoAndEndsWithOne) {
  start_hidden();
  auto first = ChildProcess::start({VELLORAN_EXECUTABLE}, environment_);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runs(*first));
  {
    // Ctrl-Z in its terminal, or a debugger.
    ContinuedAtTheEnd continued{first->pid()};
    ASSERT_TRUE(fixtures::stop_process(first->pid()));
    auto later = start_later({}, "beside a stopped copy");
    ASSERT_EQ(later.status, std::optional<int>(1)) << "it ran beside the stopped copy: " << later.errors;
    EXPECT_EQ(later.errors,
              "Velloran is already running and did not take this start's request: it did not answer within 1000 ms "
              "(a stopped copy answers once it is continued)\n");
  }
  // Continued, it is the one copy still.
  expect_a_start_handed_over("after the stop");
  ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(ExecutableTest, AStartWhileTheRunningCopyQuitsWaitsForItThenRunsAsTheOneCopy) {
  start_hidden();
  // The running copy, in its shutdown: it refuses starts and holds the lock until it is gone.
  std::filesystem::create_directories(instance_folder());
  ::chmod(instance_folder().c_str(), 0700);
  auto claimed = shell::single_instance::SingleInstance::acquire(instance_folder(), {{"quitting"}, "/"});
  ASSERT_TRUE(claimed) << claimed.error();
  auto& quitting = std::get<std::unique_ptr<shell::single_instance::SingleInstance>>(*claimed);
  quitting->listen([](shell::single_instance::SecondInstanceRequest) {});
  quitting->refuse_starts_while_quitting();

  TempDir scratch("velloran-stderr");
  const auto errors = scratch.path() / "stderr.txt";
  auto waiting = ChildProcess::start({"sh", "-c", "exec \"$0\" 2>\"$1\"", VELLORAN_EXECUTABLE, errors.string()},
                                     environment_);
  ASSERT_TRUE(waiting) << waiting.error();
  ASSERT_TRUE(eventually(
      [&] { return file_text(errors).find("Velloran is quitting; this start waits up to 30 s for it to end\n") !=
                   std::string::npos; },
      slow::kProgramStart))
      << file_text(errors);
  // Nothing of the data folder is touched while the old copy may still write it.
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "logs"));

  quitting.reset();
  // The start that waited is the copy a later start hands over to.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(instance_socket()); }, slow::kProgramStart));
  expect_a_start_handed_over("later");
  EXPECT_NE(logs_text(data_.path()).find("Velloran is quitting; this start waits up to 30 s for it to end"),
            std::string::npos);

  ASSERT_EQ(::kill(waiting->pid(), SIGTERM), 0);
  EXPECT_EQ(waiting->wait(), 0);
}

TEST_F(ExecutableTest, ASecondStartFromALatin1FolderLeavesTheLogAloneAndTheSessionBeforeIsKept) {
  start_hidden();
  const auto logs = data_.path() / "logs";
  std::filesystem::create_directories(logs);
  const auto log = logs / todays_log_name();
  const auto older = logs / (todays_log_name() + ".old");
  const std::string before = log_lines("the session before", 45000) + "last line before the crash\n";
  std::ofstream(log) << before;

  auto first = ChildProcess::start({VELLORAN_EXECUTABLE}, environment_);
  ASSERT_TRUE(first) << first.error();
  // The socket is claimed before the log is opened and rotated: wait for the rotation itself.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(older); }, slow::kProgramStart));
  EXPECT_EQ(file_text(older), before);
  // The running copy's log grows past the size limit.
  append(log, log_lines("the running copy", 45000));
  const std::string running = file_text(log);

  TempDir cwd_parent("velloran-cwd");
  const auto latin1_folder = cwd_parent.path() / "caf\xe9";
  std::filesystem::create_directory(latin1_folder);
  auto second = run_program({"sh", "-c", "cd \"$1\" && exec \"$0\" \"$2\"", VELLORAN_EXECUTABLE,
                             latin1_folder.string(), "--caf\xe9"},
                            environment_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 0);
  X11TestClient x11(xvfb_->display_name());
  EXPECT_TRUE(eventually([&] { return x11.find_window(static_cast<std::uint32_t>(first->pid()), "Velloran Settings").has_value(); },
                         slow::kWebEngine));
  EXPECT_TRUE(eventually(
      [&] { return file_text(log).find("Secondary instance invocation received (argv_count=2, cwd=") != std::string::npos; },
      slow::kProgramStart));
  EXPECT_EQ(file_text(log).substr(0, running.size()), running) << "the running copy's log lost lines";
  EXPECT_EQ(file_text(older), before);

  ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(ExecutableTest, ASessionChangesOnlyWhatIsItsOwnAndRemovesTheIconsItMade) {
  TempDir outside("velloran-outside");
  const auto data = data_.path();
  start_hidden();
  std::filesystem::create_directories(data / "public_html");
  std::filesystem::create_directories(data / "team");
  std::filesystem::create_directories(data / "drop");
  std::filesystem::create_directories(data / "logs");
  std::ofstream(data / ".ssh-authorized_keys") << "key";
  std::ofstream(outside.path() / "shared.txt") << "not ours";
  std::filesystem::create_symlink(outside.path() / "shared.txt", data / "link");
  const std::vector<std::pair<std::filesystem::path, mode_t>> foreign = {
      {data, 0755}, {data / "public_html", 0755}, {data / "team", 02775}, {data / "drop", 01777},
      {data / ".ssh-authorized_keys", 0644}, {outside.path() / "shared.txt", 0644}};
  for (const auto& [path, mode] : foreign) ::chmod(path.c_str(), mode);
  ::chmod((data / "settings.json").c_str(), 0644);
  ::chmod((data / "logs").c_str(), 0755);
  std::map<std::filesystem::path, Mode> foreign_before;
  for (const auto& [path, mode] : foreign) foreign_before[path] = mode_of(path);
  // An icon of a copy that was killed.
  std::filesystem::create_directories(runtime_folder());
  ::chmod(runtime_folder().c_str(), 0700);
  const auto leftover = runtime_folder() / "tray-main-2147483000-2.png";
  std::ofstream(leftover) << "png";

  auto first = ChildProcess::start({VELLORAN_EXECUTABLE}, environment_);
  ASSERT_TRUE(first) << first.error();
  const std::string icon_prefix = "tray-main-" + std::to_string(first->pid()) + "-";
  auto icons = [&](const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_folder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) found.push_back(name);
    }
    return found;
  };
  ASSERT_TRUE(eventually([&] { return !icons(icon_prefix).empty(); }, slow::kProgramStart));
  EXPECT_FALSE(std::filesystem::exists(leftover));
  ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
  EXPECT_EQ(first->wait(), 0);

  EXPECT_EQ(icons("tray-"), std::vector<std::string>{});
  for (const auto& [path, mode] : foreign) EXPECT_EQ(mode_of(path), foreign_before[path]) << path;
  EXPECT_EQ(mode_of(data / "settings.json").first, 0600u);
  EXPECT_EQ(mode_of(data / "logs").first, 0700u);
  EXPECT_EQ(mode_of(data / "logs" / todays_log_name()).first, 0600u);
}

TEST_F(ExecutableTest, WithoutADisplayOrALogsFolderItSaysSoAndEndsWith101) {
  TempDir scratch("velloran-stderr");
  // A regular file where the logs folder should be: no logs folder can be made.
  std::filesystem::create_directory(scratch.path() / "data");
  std::ofstream(scratch.path() / "data" / "logs") << "x";
  environment_["MARVOLEN_APP_DATA_DIR"] = (scratch.path() / "data").string();
  environment_["DISPLAY"] = "";
  auto errors = scratch.path() / "stderr.txt";
  auto status = run_program({"sh", "-c", std::string("exec \"$0\" 2>\"$1\""), VELLORAN_EXECUTABLE, errors.string()},
                            environment_);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 101);
  std::string text = file_text(errors);
  EXPECT_NE(text.find("Failed to configure log file target: "), std::string::npos) << text;
  EXPECT_NE(text.find("Building the application failed: Velloran needs an X11 display"), std::string::npos) << text;
}

// The engine's runtime loads with the short spin in the program as linked, whatever other
// libraries the program needs (one that needed the runtime would set it up first).
TEST_F(ExecutableTest, TheEnginesRuntimeLoadsWithTheShortSpin) {
  TempDir scratch("velloran-stderr");
  environment_["DISPLAY"] = "";
  environment_["GOMP_SPINCOUNT"] = "";
  environment_["OMP_WAIT_POLICY"] = "";
  environment_["OMP_DISPLAY_ENV"] = "VERBOSE";
  auto errors = scratch.path() / "stderr.txt";
  auto status = run_program({"sh", "-c", std::string("exec \"$0\" 2>\"$1\""), VELLORAN_EXECUTABLE, errors.string()},
                            environment_);
  ASSERT_TRUE(status) << status.error();
  std::string text = file_text(errors);
  EXPECT_NE(text.find("GOMP_SPINCOUNT = '1000'"), std::string::npos) << text;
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
      slow::kProgramStart));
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
