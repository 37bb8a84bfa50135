// The program hidden in the tray on a private desktop (Xvfb, session bus, tray watcher,
// PulseAudio), no dictation and no window: share of a core and wake-ups per second over the
// measuring time, with the threads that wake most. Each program given is measured in turn.
//   idle_bench [--seconds S] [PROGRAM...]      default: build/shell/velloran, 60 s
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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
  long long ticks = 0;     // user and system time in clock ticks
};

std::map<int, ThreadSample> sample(pid_t pid) {
  std::map<int, ThreadSample> threads;
  std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(task_dir.c_str());
  if (!dir) return threads;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int tid = std::atoi(entry->d_name);
    ThreadSample s;
    std::ifstream status(task_dir + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) s.name = line.substr(6);
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        s.switches += std::stoll(line.substr(line.find(':') + 1));
    }
    std::ifstream stat(task_dir + "/" + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close != std::string::npos) {
      std::istringstream rest(text.substr(close + 2));
      std::vector<std::string> fields;
      for (std::string field; rest >> field;) fields.push_back(field);
      // After the name: state is field 3; utime and stime are fields 14 and 15.
      if (fields.size() > 12) s.ticks = std::stoll(fields[11]) + std::stoll(fields[12]);
    }
    threads[tid] = s;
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
  });
  auto before = sample(pid);
  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto after = sample(pid);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  child.reset();  // SIGTERM and wait

  long long switches = 0, ticks = 0;
  std::vector<std::pair<double, std::string>> busiest;
  for (const auto& [tid, now] : after) {
    auto was = before.find(tid);
    if (was == before.end()) continue;
    long long woke = now.switches - was->second.switches;
    switches += woke;
    ticks += now.ticks - was->second.ticks;
    busiest.emplace_back(woke / elapsed, now.name + " (" + std::to_string(tid) + ")");
  }
  std::sort(busiest.rbegin(), busiest.rend());
  double core_share = 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / elapsed;
  std::printf("%s\n  %.2f %% of a core, %.1f wake-ups/s over %.0f s, %zu threads (targets: < 0.3 %%, < 20/s)\n",
              program.c_str(), core_share, switches / elapsed, elapsed, after.size());
  for (std::size_t i = 0; i < std::min<std::size_t>(6, busiest.size()); ++i)
    std::printf("    %7.1f/s  %s\n", busiest[i].first, busiest[i].second.c_str());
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
