// A model the engine aborts on: the abort leaves no process of the program behind, and the next
// start runs by itself and holds that model back instead of aborting again. An abort in the
// middle of a dictation's recognition leaves its audio on disk, and the next start keeps it in
// the failsafe ring. A kill from outside during recognition holds no model back.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "desktop_dictation.h"
#include "desktop_session.h"
#include "eventually.h"
#include "core/whisper/model_marker.h"
#include "managers/failsafe.h"
#include "settings/paths.h"
#include "whisper_model_fixture.h"
#include "failsafe_recording.h"
#include "whole_file_bytes.h"

namespace velloran::fixtures {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gone, or a zombie its parent has not reaped yet.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto state = line.find(") ");
  return state == std::string::npos || line[state + 2] == 'Z';
}

// Processes still running the program's executable (a forked helper keeps it).
// Whether the process's environment holds the entry; other tests run the same program beside
// this one, each with a data folder of its own.
bool has_environment_entry(const fs::path& process, const std::string& entry) {
  std::ifstream environ_file(process / "environ", std::ios::binary);
  for (std::string item; std::getline(environ_file, item, '\0');)
    if (item == entry) return true;
  return false;
}

// The live processes of the program (and its forks) started for this session's data folder.
std::vector<pid_t> running_program_copies(const DesktopSession& desktop) {
  std::vector<pid_t> found;
  std::error_code error;
  const auto program = fs::canonical(DesktopSession::program_path(), error);
  const std::string data_folder = std::string(settings::kAppDataDirVariable) + "=" + desktop.data_dir().string();
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    auto exe = fs::read_symlink(entry.path() / "exe", unreadable);
    if (!unreadable && exe == program && !has_ended(std::stoi(name)) && has_environment_entry(entry.path(), data_folder))
      found.push_back(std::stoi(name));
  }
  return found;
}

// Where the program looks for the Small model, with a model the engine aborts on written there.
fs::path place_unrunnable_model(const DesktopSession& desktop) {
  const fs::path models = desktop.data_dir() / settings::kModelsFolderName;
  fs::create_directories(models);
  const fs::path model = models / settings::whisper_model_file_names(settings::WhisperModel::Small).front();
  ModelShape shape = ModelShape::tiny();
  shape.ftype = 0;
  EXPECT_TRUE(write_whisper_model(model, shape));
  return model;
}

// The program started first ends in the engine's abort and leaves no process of its own.
void expect_the_abort_leaves_nothing_behind(DesktopSession& desktop, pid_t first) {
  ASSERT_TRUE(eventually([&] { return has_ended(first); }, slow::kRecognition))
      << "the engine did not abort:\n" << e2e::lines_with(desktop.data_dir() / "logs", "hisper");
  EXPECT_EQ(desktop.wait_for_program(), -1);
  EXPECT_TRUE(running_program_copies(desktop).empty()) << "a process of the program outlived the abort";
}

// After the abort, a new start runs by itself and says it holds the model back.
void expect_the_next_start_holds_the_model_back(DesktopSession& desktop, const fs::path& model) {
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs()) << "the second start did not run by itself";
  EXPECT_TRUE(eventually(
      [&] {
        return !e2e::lines_with(desktop.data_dir() / "logs",
                                "the model ended the program the last time it ran: " + model.string())
                    .empty();
      },
      slow::kProgramStart));
  EXPECT_EQ(desktop.stop_program(), 0);
}

TEST(UnrunnableModelTest, TheAbortLeavesNothingBehindAndTheNextStartHoldsTheModelBack) {
  auto session = DesktopSession::start(onboarded_session(true, false));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path model = place_unrunnable_model(desktop);

  // The warm-up at start runs the model.
  ASSERT_TRUE(desktop.start_program());
  const pid_t first = desktop.program_pid();
  ASSERT_NO_FATAL_FAILURE(expect_the_abort_leaves_nothing_behind(desktop, first));

  expect_the_next_start_holds_the_model_back(desktop, model);
}

// The model arrives after the start, so the warm-up has nothing to run and the engine first
// meets it in the dictation's recognition.
TEST(UnrunnableModelTest, AnAbortDuringRecognitionLeavesTheDictationInTheFailsafeRing) {
  auto session = DesktopSession::start(onboarded_session(true, false));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  ASSERT_TRUE(desktop.start_program());
  const pid_t first = desktop.program_pid();
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";
  const fs::path model = place_unrunnable_model(desktop);

  auto dictated = e2e::dictate(desktop);
  ASSERT_TRUE(dictated) << dictated.error();

  ASSERT_NO_FATAL_FAILURE(expect_the_abort_leaves_nothing_behind(desktop, first));

  const auto ring = e2e::files_under(desktop.data_dir() / "failsafe");
  ASSERT_EQ(ring.size(), 1u) << "the failsafe ring does not hold the dictation alone";
  auto kept = fixtures::load_recording(ring.front());
  ASSERT_TRUE(kept) << kept.error().message();
  // Most of the second of tone, not silence: the push-to-talk edges may cut a little off.
  EXPECT_GE(kept->duration_ms, 500u);
  EXPECT_LE(kept->duration_ms, 5000u);
  const float peak = std::ranges::max(kept->samples, {}, [](float sample) { return std::abs(sample); });
  EXPECT_GT(std::abs(peak), 0.2f);
  const std::string held = file_text(ring.front());

  expect_the_next_start_holds_the_model_back(desktop, model);
  // The next start took the interrupted dictation into a slot of the ring, unchanged.
  const auto kept_ring = e2e::files_under(desktop.data_dir() / "failsafe");
  ASSERT_EQ(kept_ring.size(), 1u);
  EXPECT_EQ(kept_ring.front().filename(), "failsafe_0.wav");
  EXPECT_EQ(file_text(kept_ring.front()), held);
}

// SIGKILLs the process the moment the engine notes a model in use in the folder; false when that
// did not happen within the limit.
bool kill_when_the_engine_holds_a_model(const fs::path& folder, pid_t process, std::chrono::milliseconds limit) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  bool killed = false;
  if (::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!killed && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      alignas(inotify_event) char events[4096];
      const ssize_t length = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && core::whisper::kModelMarkerFileName == event->name) killed = ::kill(process, SIGKILL) == 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  ::close(watch);
  return killed;
}

// SIGKILL, the out-of-memory killer, a logout or a power cut while the engine recognises a
// dictation: the model did not end the program, so the next start uses it and keeps dictations.
TEST(UnrunnableModelTest, AKillDuringRecognitionHoldsNoModelBack) {
  auto session = DesktopSession::start(onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path data = desktop.data_dir();
  const fs::path logs = data / "logs";
  ASSERT_TRUE(desktop.start_program());
  const pid_t first = desktop.program_pid();
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";
  ASSERT_TRUE(eventually([&] { return !e2e::lines_with(logs, "Warmup: inference took").empty(); }, slow::kRecognition))
      << e2e::lines_with(logs, "armup");

  bool killed = false;
  std::thread killer([&] { killed = kill_when_the_engine_holds_a_model(data, first, 120s); });
  auto dictated = e2e::dictate(desktop);
  killer.join();
  ASSERT_TRUE(dictated) << dictated.error();
  ASSERT_TRUE(killed) << "the engine never took the model:\n" << e2e::lines_with(logs, "hisper");
  EXPECT_EQ(desktop.wait_for_program(), -1);
  ASSERT_TRUE(fs::exists(data / core::whisper::kModelMarkerFileName)) << "the kill came after the engine was done";

  const std::size_t tray_items = desktop.tray_watcher().items().size();
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(eventually([&] { return desktop.tray_watcher().items().size() > tray_items; }, slow::kProgramStart))
      << "the tray item never registered";
  auto again = e2e::dictate(desktop);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(eventually([&] { return !e2e::history_rows(data / "history.db").empty(); }, slow::kRecognition))
      << "the dictation after the kill was not kept:\n" << e2e::lines_with(logs, "ended the program");
  EXPECT_TRUE(e2e::lines_with(logs, "the model ended the program").empty());
  EXPECT_EQ(desktop.stop_program(), 0);
}

}  // namespace
}  // namespace velloran::fixtures
