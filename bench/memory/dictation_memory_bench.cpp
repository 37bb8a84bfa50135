// Resident memory after 1, 10 and 100 dictations through the real audio service on the
// simulated sound system and the real recognition library on a generated model. Each way of
// running the transcriptions is measured in a fresh process of its own, one after the other:
//   memory_bench [--dictations N]           both, side by side
//   memory_bench --child thread|worker N    one of them (what the parent runs)
// After each result a short thread stands in for the paste thread the coordinator starts.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/audio_service/audio_service.h"
#include "core/audio_service/capture_session.h"
#include "manual_clock.h"
#include "sim_audio_system.h"
#include "support/log.h"
#include "temp_dir.h"
#include "process_slots.h"

using namespace velloran;

namespace {

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool is_checkpoint(int n, int total) { return n == 1 || n == 10 || n == 25 || n == 50 || n == total; }

int run_child(const std::string& mode, int dictations) {
  log::set_max_level(log::Level::Warn);
  fixtures::TempDir temp{"memory_bench"};
  fixtures::SimAudioSystem system(temp.path());
  auto device = system.add_device("Bench Mic", 16000);
  fixtures::ManualClock clock;
  settings::AppSettings settings;
  settings.mute_while_recording = false;
  auto parts = system.parts(temp.path() / "data", clock);
  if (mode == "thread") parts.recognition.worker = nullptr;
  auto service = core::audio_service::AudioService::create(std::move(parts));
  if (!service || !(*service)->initialize(settings)) {
    std::fprintf(stderr, "audio service did not start\n");
    return 1;
  }
  auto speech = fixtures::tone(2 * 16000, 16000);
  for (int n = 1; n <= dictations; ++n) {
    if (!(*service)->start_recording()) return 1;
    device->push_buffer(speech);
    if (!device->wait_until_delivered()) return 1;
    if (!(*service)->stop_recording()) return 1;
    auto receiver = (*service)->take_transcription_receiver();
    if (!receiver || !receiver->recv_timeout(std::chrono::seconds(120))) {
      std::fprintf(stderr, "no transcription\n");
      return 1;
    }
    // What the coordinator does next: a short-lived thread of its own (the paste) that takes
    // whichever allocator arena is free at that moment.
    std::thread([] {
      std::vector<std::vector<char>> scratch;
      for (int i = 0; i < 64; ++i) scratch.emplace_back(4096 + 64 * i);
    }).detach();
    if (is_checkpoint(n, dictations)) std::printf("%d %.1f\n", n, resident_mb());
    std::fflush(stdout);
  }
  service->reset();
  fixtures::restart_capture_session();
  return 0;
}

// The child's checkpoints, or nothing when it failed.
std::vector<std::pair<int, double>> measure(const char* self, const char* mode, int dictations) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::string count = std::to_string(dictations);
    ::execl(self, self, "--child", mode, count.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::vector<std::pair<int, double>> points;
  FILE* in = ::fdopen(out[0], "r");
  int n = 0;
  double mb = 0;
  while (in && std::fscanf(in, "%d %lf", &n, &mb) == 2) points.emplace_back(n, mb);
  if (in) std::fclose(in);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return run_child(argv[2], std::atoi(argv[3]));
  int dictations = 100;
  if (argc == 3 && std::string(argv[1]) == "--dictations") dictations = std::atoi(argv[2]);
  auto before = measure("/proc/self/exe", "thread", dictations);
  auto after = measure("/proc/self/exe", "worker", dictations);
  if (before.empty() || after.empty() || before.size() != after.size()) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  std::printf("resident memory (MB) after n dictations\n");
  std::printf("%6s %22s %22s\n", "n", "thread per dictation", "one recognition worker");
  for (std::size_t i = 0; i < before.size(); ++i)
    std::printf("%6d %22.1f %22.1f\n", before[i].first, before[i].second, after[i].second);
  std::printf("growth from the first: %+.1f %% (thread per dictation), %+.1f %% (worker)\n",
              100.0 * (before.back().second / before.front().second - 1.0),
              100.0 * (after.back().second / after.front().second - 1.0));
  return 0;
}
