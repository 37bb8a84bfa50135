// The program hidden in the tray on a private desktop (Xvfb, session bus, tray watcher,
// PulseAudio), no dictation and no window: share of a core and wake-ups per second over the
// measuring time, with the threads that wake most. Each program given is measured in turn.
//   idle_bench [--seconds S] [PROGRAM...]      default: build/shell/velloran, 60 s
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "desktop_session.h"
#include "eventually.h"

using namespace velloran;

namespace {

struct ThreadSample {
  std::string name;
  long long switches = 0;  // voluntary and involuntary context switches: each is a wake-up
  long long cpu_ns = 0;    // time on a CPU, from the scheduler's own account
};

// A thread may end while it is read: its files then read as empty.
std::string read_file(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  ::close(fd);
  return text;
}

std::map<int, ThreadSample> sample(pid_t pid) {
  std::map<int, ThreadSample> threads;
  std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(task_dir.c_str());
  if (!dir) return threads;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int tid = std::atoi(entry->d_name);
    std::string prefix = task_dir + "/" + entry->d_name;
    ThreadSample s;
    std::istringstream status(read_file(prefix + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) s.name = line.substr(6);
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        s.switches += std::stoll(line.substr(line.find(':') + 1));
    }
    // schedstat: nanoseconds on a CPU, nanoseconds waiting to run, time slices.
    std::istringstream(read_file(prefix + "/schedstat")) >> s.cpu_ns;
    if (!s.name.empty()) threads[tid] = s;
  }
  ::closedir(dir);
  return threads;
}

bool measure(const std::string& program, int seconds) {
  auto session = fixtures::DesktopSession::start(fixtures::onboarded_session(true, true));
  if (!session) {
    std::fprintf(stderr, "desktop: %s\n", session.error().c_str());
    return false;
  }
  auto started_child = fixtures::ChildProcess::start({program}, (*session)->environment());
  if (!started_child) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), started_child.error().c_str());
    return false;
  }
  std::optional<fixtures::ChildProcess> child(std::move(*started_child));
  pid_t pid = child->pid();
  // Settled: start-up and warm-up are over once the thread count holds still for a while.
  std::size_t last_count = 0;
  int steady = 0;
  fixtures::eventually([&] {
    std::size_t count = sample(pid).size();
    steady = count == last_count ? steady + 1 : 0;
    last_count = count;
    return steady >= 600;  // about 3 s unchanged
  }, fixtures::slow::kRecognition);
  auto before = sample(pid);
  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto after = sample(pid);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  child.reset();  // SIGTERM and wait

  long long switches = 0, cpu_ns = 0;
  struct Busy {
    double cpu_share;
    double wakeups;
    std::string thread;
    bool operator>(const Busy& other) const { return cpu_share > other.cpu_share; }
  };
  std::vector<Busy> busiest;
  for (const auto& [tid, now] : after) {
    auto was = before.find(tid);
    if (was == before.end()) continue;
    long long woke = now.switches - was->second.switches;
    switches += woke;
    long long used = now.cpu_ns - was->second.cpu_ns;
    cpu_ns += used;
    busiest.push_back({100.0 * double(used) / 1e9 / elapsed, woke / elapsed, now.name + " (" + std::to_string(tid) + ")"});
  }
  std::sort(busiest.begin(), busiest.end(), std::greater<>());
  double core_share = 100.0 * double(cpu_ns) / 1e9 / elapsed;
  std::printf("%s\n  %.2f %% of a core, %.1f wake-ups/s over %.0f s, %zu threads (targets: < 0.3 %%, < 20/s)\n",
              program.c_str(), core_share, switches / elapsed, elapsed, after.size());
  for (std::size_t i = 0; i < std::min<std::size_t>(6, busiest.size()); ++i)
    std::printf("    %6.3f %%  %6.1f/s  %s\n", busiest[i].cpu_share, busiest[i].wakeups, busiest[i].thread.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else
      programs.push_back(arg);
  }
  if (programs.empty()) programs.push_back(fixtures::DesktopSession::program_path().string());
  bool ok = true;
  for (const auto& program : programs) ok = measure(program, seconds) && ok;
  return ok ? 0 : 1;
}
