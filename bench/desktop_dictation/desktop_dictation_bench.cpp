// The program hidden in the tray of a private desktop (Xvfb, session bus, tray watcher,
// PulseAudio with a pipe microphone) takes dictations with Right Ctrl, pressed and released
// through XTest, into a focused window. It prints the program's resident memory after some of
// them, the time from each press to the start of its recording, and the time from each release
// to the last character in the window less the inference time the program logs. Each program
// given is measured in turn.
//   desktop_dictation_bench [--runs N] [--tone-ms MS] [--pause-ms MS] [--keep-logs DIR]
//                           [--notifications answering|none|silent] [--copy-only] [PROGRAM...]
//   default: 100 runs, 1000 ms, no pause, a notification server that answers; DIR gets each
//   program's log as program-<n>.log. Each press comes the pause after the previous dictation
//   ended; without one it also waits for that dictation's last events, a pass of the program's
//   event loop each. "none" leaves the server's name unowned, "silent" takes the name and
//   never answers. --copy-only pastes nothing: each dictation ends with the "Copied" toast,
//   which a silent server holds for two seconds, so a toast is on the way of every press but
//   the first.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "child_process.h"
#include "desktop_session.h"
#include "eventually.h"
#include "notification_server.h"
#include "settings/enums.h"
#include "settings/paths.h"
#include "whisper_model_fixture.h"
#include "typing_target.h"
#include "whole_file_bytes.h"
// Named before Xlib's None macro hides it.
constexpr auto kPasteNothing = velloran::settings::PasteMethod::None;
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace velloran;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::vector<float> tone(int milliseconds) {
  std::vector<float> samples(std::size_t(fixtures::PulseDaemon::kMicrophoneRate) * milliseconds / 1000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / fixtures::PulseDaemon::kMicrophoneRate));
  return samples;
}

std::string log_text(const fs::path& data_dir) {
  std::string text;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(data_dir / "logs", error)) text += fixtures::file_text(entry.path());
  return text;
}

// The numbers that follow each occurrence of the marker, in order.
std::vector<double> logged_values(const std::string& text, const std::string& marker) {
  std::vector<double> values;
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
    values.push_back(std::atof(text.c_str() + at + marker.size()));
  return values;
}

std::size_t occurrences(const std::string& text, const std::string& marker) { return logged_values(text, marker).size(); }

double resident_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// When lines with one of the markers reach the program's log, as the bench sees them: woken by
// every write to the log folder, it reads what was appended since. Lines already there are not
// counted.
class LogMarkerTimes {
 public:
  LogMarkerTimes(fs::path folder, std::vector<std::string> markers)
      : folder_(std::move(folder)), markers_(std::move(markers)), inotify_(inotify_init1(IN_CLOEXEC)) {
    if (inotify_ < 0 || inotify_add_watch(inotify_, folder_.c_str(), IN_MODIFY | IN_CREATE) < 0)
      std::fprintf(stderr, "cannot watch %s: %s\n", folder_.c_str(), std::strerror(errno));
    read_appended();  // what is there already is skipped
    times_.clear();
    thread_ = std::thread([this] { run(); });
  }
  ~LogMarkerTimes() {
    stop_ = true;
    thread_.join();
    ::close(inotify_);
  }
  // The first time a marker came after the moment, if one did.
  std::optional<Clock::time_point> first_after(Clock::time_point moment) const {
    std::lock_guard lock(mutex_);
    auto later = std::find_if(times_.begin(), times_.end(), [&](Clock::time_point t) { return t >= moment; });
    if (later == times_.end()) return std::nullopt;
    return *later;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd ready{inotify_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char events[4096];
      (void)!::read(inotify_, events, sizeof events);
      read_appended();
    }
  }
  void read_appended() {
    const auto now = Clock::now();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
      File& file = files_[entry.path()];
      std::ifstream in(entry.path(), std::ios::binary);
      in.seekg(std::streamoff(file.offset));
      std::string appended((std::istreambuf_iterator<char>(in)), {});
      file.offset += appended.size();
      // A marker cut in two by a write is found whole with the tail of the previous read.
      std::string text = file.tail + appended;
      std::size_t longest = 0;
      std::lock_guard lock(mutex_);
      for (const auto& marker : markers_) {
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) times_.push_back(now);
        longest = std::max(longest, marker.size());
      }
      file.tail = text.substr(text.size() - std::min(text.size(), longest - 1));
    }
  }
  struct File {
    std::size_t offset = 0;
    std::string tail;
  };
  const fs::path folder_;
  const std::vector<std::string> markers_;
  const int inotify_;
  std::map<fs::path, File> files_;  // the watching thread's
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> times_;
  std::thread thread_;
};

void press_right_ctrl(Display* display, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), down ? True : False, CurrentTime);
  XFlush(display);
}

enum class Notifications { Answering, Absent, Silent };  // not None: Xlib defines it

// The recording starts when the audio service's stream plays: the capture keeps every sample the
// sound server delivers from then on, and the service logs the first of these lines once the
// server has started the stream (the system volume is lowered after it, when that is on). What
// the user says between the press and that line is lost. The first delivery comes a buffer's
// latency later, but it carries the samples from the start on, so timing it would count as lost
// what was kept. Nor can the recorded length tell: the pipe microphone keeps what was written
// while no stream read it and hands it to the next stream, where a real one would lose it.
const std::vector<std::string> kStreamStarted = {"AudioService: Applying system mute after stream startup",
                                                 "AudioService: Recording started"};
const char* const kStartReady = "start->recording_ready_ms=";
const char* const kInference = "Whisper inference took ";
const char* const kPasteStart = "inference->paste_start_ms=";
const char* const kPasteDone = "inference->paste_done_ms=";
const char* const kIdle = "stop->idle_ready_ms=";
// Stage lines worth a median beside the total.
const char* const kStages[] = {"stop->audio_stop_ms=", "stop->inference_ready_ms=", kPasteStart, kPasteDone,
                               "paste_operation_ms="};

struct Conditions {
  int runs = 100, tone_ms = 1000, pause_ms = 0;
  Notifications notifications = Notifications::Answering;
  bool copy_only = false;
};

void print_times(const char* what, const std::vector<double>& ms, const char* goals) {
  if (ms.empty()) {
    std::printf("  %s: no dictation to measure\n", what);
    return;
  }
  std::printf("  %s, ms over %zu dictations: median %.1f, p90 %.1f, worst %.1f%s\n", what, ms.size(),
              percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 1.0), goals);
}

bool measure(const std::string& program, const Conditions& conditions, const std::optional<fs::path>& keep_log) {
  const int runs = conditions.runs;
  auto options = fixtures::onboarded_session(true, true);
  // A fixed language spares the detection pass: the model's text means nothing either way.
  options.settings->selected_language = "en";
  // Every press then also reads the focused window's context, as it does for a user who has it on.
  options.settings->context_awareness_enabled = true;
  if (conditions.copy_only) options.settings->paste_method = kPasteNothing;
  auto session = fixtures::DesktopSession::start(options);
  if (!session) {
    std::fprintf(stderr, "desktop: %s\n", session.error().c_str());
    return false;
  }
  fixtures::DesktopSession& desktop = **session;
  std::unique_ptr<fixtures::NotificationServer> toasts;
  if (conditions.notifications != Notifications::Absent) {
    auto server = fixtures::NotificationServer::start(
        desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"),
        conditions.notifications == Notifications::Silent ? fixtures::Answers::Never : fixtures::Answers::Promptly);
    if (!server) {
      std::fprintf(stderr, "notification server: %s\n", server.error().c_str());
      return false;
    }
    toasts = std::move(*server);
  }
  // The tiny model with a short text context, which bounds how long a decode of its random
  // weights can run.
  auto shape = fixtures::ModelShape::tiny();
  shape.n_text_ctx = 64;
  const auto model = desktop.data_dir() / settings::kModelsFolderName /
                     settings::whisper_model_file_names(settings::WhisperModel::Small).front();
  if (auto written = fixtures::write_whisper_model(model, shape); !written) {
    std::fprintf(stderr, "model: %s\n", written.error().c_str());
    return false;
  }
  auto started_child = fixtures::ChildProcess::start({program}, desktop.environment());
  if (!started_child) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), started_child.error().c_str());
    return false;
  }
  std::optional<fixtures::ChildProcess> child(std::move(*started_child));
  const pid_t pid = child->pid();
  if (!desktop.tray_watcher().wait_for_item() ||
      !fixtures::eventually([&] { return log_text(desktop.data_dir()).find("Warmup: inference took") != std::string::npos; },
          fixtures::slow::kRecognition)) {
    std::fprintf(stderr, "%s: never came up\n", program.c_str());
    return false;
  }
  testing::TypingTarget target(desktop.display_name(), "Gedit");
  Display* keys = XOpenDisplay(desktop.display_name().c_str());
  if (!keys) return false;
  const auto samples = tone(conditions.tone_ms);
  LogMarkerTimes stream_starts(desktop.data_dir() / "logs", kStreamStarted);
  std::vector<Clock::time_point> presses;
  const int rss_at[] = {1, 10, 25, 50, 100, 200, 500};
  std::vector<std::pair<int, double>> rss;
  std::vector<std::pair<double, int>> arrivals;  // release to the last character, ms; the dictation
  bool ok = true;
  for (int run = 1; run <= runs && ok; ++run) {
    std::this_thread::sleep_for(std::chrono::milliseconds(conditions.pause_ms));
    presses.push_back(Clock::now());
    press_right_ctrl(keys, true);
    if (auto fed = desktop.feed_microphone(samples); !fed) {
      std::fprintf(stderr, "microphone: %s\n", fed.error().c_str());
      ok = false;
    }
    const std::size_t typed_before = target.typed().size();
    const auto released = Clock::now();
    press_right_ctrl(keys, false);
    std::optional<Clock::time_point> last_character;
    std::size_t seen = typed_before;
    // Done once the program logged the dictation's end and the end of any insertion it began.
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    for (int checks = 0;; ++checks) {
      if (std::size_t now = target.typed().size(); now != seen) {
        seen = now;
        last_character = Clock::now();
      }
      if (checks % 50 == 0) {
        auto text = log_text(desktop.data_dir());
        if (int(occurrences(text, kIdle)) >= run && occurrences(text, kPasteDone) == occurrences(text, kPasteStart))
          break;
      }
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "dictation %d did not end\n", run);
        ok = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (last_character) arrivals.emplace_back(std::chrono::duration<double, std::milli>(*last_character - released).count(), run);
    if (std::find(std::begin(rss_at), std::end(rss_at), run) != std::end(rss_at)) rss.emplace_back(run, resident_mb(pid));
  }
  XCloseDisplay(keys);
  const auto text = log_text(desktop.data_dir());
  child.reset();  // SIGTERM and wait

  std::printf("%s\n  resident MB after n dictations:", program.c_str());
  for (const auto& [n, mb] : rss) std::printf("  %d: %.1f", n, mb);
  if (!rss.empty()) std::printf("  (last/first %.3f, goal <= 1.10)", rss.back().second / rss.front().second);
  std::printf("\n");
  std::vector<double> press_to_recording;
  std::vector<std::pair<double, int>> latest;
  for (std::size_t i = 0; i < presses.size(); ++i) {
    auto started = stream_starts.first_after(presses[i]);
    if (!started || (i + 1 < presses.size() && *started >= presses[i + 1])) {
      std::printf("  dictation %zu: no recording started before the next press\n", i + 1);
      continue;
    }
    press_to_recording.push_back(std::chrono::duration<double, std::milli>(*started - presses[i]).count());
    latest.emplace_back(press_to_recording.back(), int(i + 1));
  }
  print_times("press to recording", press_to_recording, "");
  if (toasts) std::printf("  notifications the server took: %zu\n", toasts->shown().size());
  // Whether a late start waited inside the start itself or before it began.
  std::sort(latest.rbegin(), latest.rend());
  const auto in_start = logged_values(text, kStartReady);
  for (std::size_t i = 0; i < std::min<std::size_t>(3, latest.size()); ++i) {
    const auto [ms, run] = latest[i];
    std::printf("  late start: dictation %d, %.1f ms", run, ms);
    if (std::size_t(run) <= in_start.size()) std::printf(", %.*s %.0f", int(std::strlen(kStartReady) - 1), kStartReady, in_start[std::size_t(run) - 1]);
    std::printf("\n");
  }
  const auto inference = logged_values(text, kInference);
  std::vector<double> overhead;
  std::vector<std::pair<double, int>> slowest;
  for (const auto& [ms, run] : arrivals)
    if (std::size_t(run) <= inference.size()) {
      overhead.push_back(ms - inference[std::size_t(run) - 1]);
      slowest.emplace_back(overhead.back(), run);
    }
  print_times("release to text less inference", overhead, " (goals: < 30, < 60)");
  std::printf("  medians, ms: inference %.1f", percentile(inference, 0.5));
  for (const char* stage : kStages) std::printf(", %.*s %.1f", int(std::strlen(stage) - 1), stage, percentile(logged_values(text, stage), 0.5));
  std::printf("\n");
  // Where the time of the slowest dictations went.
  std::sort(slowest.rbegin(), slowest.rend());
  for (std::size_t i = 0; i < std::min<std::size_t>(3, slowest.size()); ++i) {
    const auto [ms, run] = slowest[i];
    std::printf("  slow: dictation %d, %.1f ms less inference:", run, ms);
    for (const char* stage : kStages) {
      auto values = logged_values(text, stage);
      if (std::size_t(run) <= values.size())
        std::printf(" %.*s %.0f", int(std::strlen(stage) - 1), stage, values[std::size_t(run) - 1]);
    }
    std::printf("\n");
  }
  if (keep_log) {
    std::error_code error;
    fs::create_directories(keep_log->parent_path(), error);
    std::ofstream out(*keep_log);
    out << text;
    if (out.flush()) {
      std::printf("  program log: %s\n", keep_log->c_str());
    } else {
      std::fprintf(stderr, "could not keep the program log in %s\n", keep_log->c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Conditions conditions;
  std::optional<fs::path> keep_logs;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      conditions.runs = std::atoi(argv[++i]);
    else if (arg == "--tone-ms" && i + 1 < argc)
      conditions.tone_ms = std::atoi(argv[++i]);
    else if (arg == "--pause-ms" && i + 1 < argc)
      conditions.pause_ms = std::atoi(argv[++i]);
    else if (arg == "--copy-only")
      conditions.copy_only = true;
    else if (arg == "--notifications" && i + 1 < argc) {
      const std::string server = argv[++i];
      if (server == "answering") conditions.notifications = Notifications::Answering;
      else if (server == "none") conditions.notifications = Notifications::Absent;
      else if (server == "silent") conditions.notifications = Notifications::Silent;
      else {
        std::fprintf(stderr, "--notifications takes answering, none or silent\n");
        return 2;
      }
    } else if (arg == "--keep-logs" && i + 1 < argc)
      keep_logs = argv[++i];
    else
      programs.push_back(arg);
  }
  if (programs.empty()) programs.push_back(fixtures::DesktopSession::program_path().string());
  bool ok = true;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::optional<fs::path> keep_log;
    if (keep_logs) keep_log = *keep_logs / ("program-" + std::to_string(i + 1) + ".log");
    ok = measure(programs[i], conditions, keep_log) && ok;
  }
  return ok ? 0 : 1;
}
