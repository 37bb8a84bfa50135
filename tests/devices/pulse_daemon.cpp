#include "pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "os/linux/pulse_endpoint_volume.h"

extern char** environ;

namespace velloran::test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::optional<fs::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool exited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

std::expected<std::unique_ptr<PulseDaemon>, std::string> PulseDaemon::start() {
  auto program = find_program("pulseaudio");
  if (!program) return std::unexpected(std::string("pulseaudio is not installed (scripts/setup installs it)"));

  // Under /tmp: the socket path must stay short.
  std::string pattern = "/tmp/velloran-pulse-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::unexpected(std::string("cannot create a folder for the server"));
  std::unique_ptr<PulseDaemon> daemon(new PulseDaemon(pattern));
  const fs::path& dir = daemon->folder_;
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);

  std::ofstream(dir / "setup.pa")
      << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << (dir / "native").string() << "\n"
      << "load-module module-null-sink sink_name=" << kSinkName << "\n"
      << "load-module module-pipe-source source_name=velloran_test_mic file=" << daemon->microphone_fifo().string()
      << " format=s16le rate=" << kMicrophoneRate << " channels=1 source_properties=device.description="
      << kMicrophoneDescription << "\n"
      << "set-default-sink " << kSinkName << "\n"
      << "set-default-source velloran_test_mic\n";

  std::vector<std::string> args = {program->string(),       "--daemonize=no",      "--system=false",
                                   // An orphaned server (the test killed) ends itself once idle.
                                   "--exit-idle-time=60",   "-n",                  "-F",
                                   (dir / "setup.pa").string(), "--use-pid-file=no", "--disable-shm=yes",
                                   "--realtime=no",         "--high-priority=no",  "--log-target=stderr"};
  std::vector<std::string> env = {"HOME=" + (dir / "home").string(), "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
                                  "XDG_CONFIG_HOME=" + (dir / "home" / ".config").string(),
                                  "XDG_STATE_HOME=" + (dir / "home" / ".state").string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  std::string log = (dir / "server.log").string();
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  int rc = ::posix_spawn(&daemon->pid_, program->c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    daemon->pid_ = -1;
    return std::unexpected("cannot run " + program->string() + ": " + std::strerror(rc));
  }

  os::linux_os::PulseEndpointVolume probe(daemon->server());
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!probe.create_enumerator()) {
    if (exited(daemon->pid_)) {
      daemon->pid_ = -1;
      return std::unexpected("the server ended at start: " + daemon->log_tail());
    }
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected("the server did not come up within 10 s: " + daemon->log_tail());
    std::this_thread::sleep_for(50ms);
  }
  return daemon;
}

PulseDaemon::~PulseDaemon() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!exited(pid_)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string PulseDaemon::log_tail() const {
  std::ifstream file(folder_ / "server.log");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace velloran::test_support
