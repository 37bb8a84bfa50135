// Throughput of the model download task (progress events into the framework fake, pauses on a
// clock that costs nothing) against a bare libcurl transfer into a discarding sink, on a 512 MiB
// body from the loopback server in the same run; and the peak growth of resident memory of
// each. Targets: at least 0.7 of the bare rate; growth under 32 MiB. Beside them the same bare
// transfer into a file synced at the end: what keeping the body costs at the least.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "commands/model_download.h"
#include "manual_clock.h"
#include "shell_fake_app.h"
#include "https_server.h"
#include "os/sim/sim_desktop.h"
#include "settings/paths.h"
#include "temp_dir.h"

namespace {

using namespace velloran;
constexpr std::uint64_t kBodyLength = 512ull * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRounds = 3;

std::uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

struct Run {
  double seconds;
  std::uint64_t peak_growth;
};

// Samples resident memory while the work runs.
Run measure(const std::function<void()>& work) {
  const std::uint64_t baseline = resident_bytes();
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> peak{baseline};
  std::thread sampler([&] {
    while (!done.load()) {
      peak = std::max(peak.load(), resident_bytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  sampler.join();
  peak = std::max(peak.load(), resident_bytes());
  return {seconds, peak.load() > baseline ? peak.load() - baseline : 0};
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// libcurl alone, its body handed to the given write callback.
bool bare_transfer(const fixtures::HttpsServer& server, const std::string& url, curl_write_callback sink,
                   void* sink_data = nullptr) {
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_CAINFO, server.ca_file().c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, sink_data);
  const CURLcode code = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  return code == CURLE_OK;
}

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* user) {
  const int fd = *static_cast<int*>(user);
  const std::size_t length = size * count;
  for (std::size_t done = 0; done < length;) {
    const ssize_t written = ::write(fd, data + done, length - done);
    if (written < 0) return CURL_WRITEFUNC_ERROR;
    done += static_cast<std::size_t>(written);
  }
  return length;
}

// The least a download that keeps its body must do: the same transfer into a file, synced.
bool bare_transfer_to_file(const fixtures::HttpsServer& server, const std::string& url, const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool transferred = bare_transfer(server, url, write_to_file, &fd);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return transferred && synced;
}

void report(const char* what, const Run& run) {
  std::printf("%-24s %8.1f MB/s  peak resident growth %6.1f MiB\n", what,
              static_cast<double>(kBodyLength) / kMiB / run.seconds, static_cast<double>(run.peak_growth) / kMiB);
}

}  // namespace

int main() {
  fixtures::HttpsServer server;
  server.respond("/model.bin", fixtures::HttpsResponse::generated(kBodyLength));
  const std::string url = server.url("/model.bin");

  fixtures::TempDir dir("download-bench");
  os::sim::SimDesktop desktop;
  desktop.environment().set(std::string(settings::kAppDataDirVariable), dir.path().string());
  fixtures::ManualClock clock;
  const commands::ModelDownloadContext context{
      commands::ContentPlaces{desktop.facilities().environment, desktop.facilities().process, &clock,
                              desktop.facilities().file_trust},
      std::make_shared<commands::DownloadClaims>(), commands::ModelDownloadSettings{&clock, server.ca_file()}};

  // The machine is shared: the runs alternate and the best of each counts.
  Run bare{1e9, 0};
  Run stored{1e9, 0};
  Run task{1e9, 0};
  const std::filesystem::path stored_path = dir.path() / "stored.bin";
  for (int round = 0; round < kRounds; ++round) {
    bool bare_ok = false;
    const Run bare_run = measure([&] { bare_ok = bare_transfer(server, url, discard); });
    bool stored_ok = false;
    const Run stored_run = measure([&] { stored_ok = bare_transfer_to_file(server, url, stored_path); });
    std::filesystem::remove(stored_path);
    ::sync();
    auto app = std::make_shared<fixtures::ShellFakeApp>();
    bool task_ok = false;
    const Run task_run = measure([&] {
      task_ok = commands::download_model(app, "bench", url, "bench.bin", context).has_value() && app->run_tasks() == 1;
      const auto emissions = app->emissions();
      task_ok = task_ok && !emissions.empty() && emissions.back().event == "model-download-complete";
    });
    if (!bare_ok || !stored_ok || !task_ok) {
      std::fprintf(stderr, "transfer failed (bare %d, into a file %d, task %d)\n", bare_ok, stored_ok, task_ok);
      return 1;
    }
    std::filesystem::remove(dir.path() / settings::kModelsFolderName / "bench.bin");
    // Freeing the last round's blocks is done before the next round, not inside its sync.
    ::sync();
    bare = {std::min(bare.seconds, bare_run.seconds), std::max(bare.peak_growth, bare_run.peak_growth)};
    stored = {std::min(stored.seconds, stored_run.seconds), std::max(stored.peak_growth, stored_run.peak_growth)};
    task = {std::min(task.seconds, task_run.seconds), std::max(task.peak_growth, task_run.peak_growth)};
  }
  report("bare libcurl", bare);
  report("bare into synced file", stored);
  report("download task", task);
  const double ratio = bare.seconds / task.seconds;
  std::printf("task/bare rate %.2f (target >= 0.70); task growth %.1f MiB (target < 32)\n", ratio,
              static_cast<double>(task.peak_growth) / kMiB);
  std::printf("task/synced-file rate %.2f\n", stored.seconds / task.seconds);
  return 0;
}
